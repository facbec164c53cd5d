/*
 * Reads an OLE2 compound file through libgsf into a CompoundEntry tree that holds every stream's
 * bytes, and writes such a tree back out. On writing, a caller-supplied generator produces one
 * root stream directly into the output. The bytes go to a temporary file beside the target, which
 * is flushed, synced and renamed over the target only after every libgsf output has closed
 * cleanly; an exception before that leaves the temporary file for its destructor to remove. GsfPtr
 * owns libgsf objects, and GsfSink adapts an output to the ByteSink that the generator writes to.
 */
#include "jet/CompoundFile.h"

#include <fcntl.h>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "jet/JetError.h"
#include "platform/Charset.h"

namespace jet {
namespace {

constexpr size_t kReadChunk = 1 << 20;

struct GObjectUnref {
  void operator()(void* object) const {
    if (object) g_object_unref(object);
  }
};
template <typename T>
using GsfPtr = std::unique_ptr<T, GObjectUnref>;

// Takes ownership of the GError: its message is converted and the error is freed, so callers must
// not free it again.
std::u16string ErrorText(GError* error) {
  std::u16string text = platform::Utf8ToUtf16(error && error->message ? error->message : "unknown error");
  if (error) g_error_free(error);
  return text;
}

std::u16string SystemText(int error) { return platform::Utf8ToUtf16(std::strerror(error)); }

std::string ReadStream(GsfInput* input, const std::u16string& path) {
  const gsf_off_t size = gsf_input_size(input);
  // The buffer is sized to the whole stream up front and filled one chunk at a time; a failed read
  // of any chunk throws.
  std::string data(static_cast<size_t>(size), '\0');
  for (size_t done = 0; done < data.size();) {
    const size_t chunk = std::min(kReadChunk, data.size() - done);
    if (!gsf_input_read(input, chunk, reinterpret_cast<guint8*>(data.data() + done)))
      throw EJetError(E_FAIL_CODE, u"Could not read '" + path + u"': a stream of the file is damaged.");
    done += chunk;
  }
  return data;
}

void ReadChildren(GsfInfile* storage, CompoundEntry& entry, const std::u16string& path) {
  const int count = gsf_infile_num_children(storage);
  for (int i = 0; i < count; ++i) {
    CompoundEntry child;
    const char* name = gsf_infile_name_by_index(storage, i);
    child.name = name ? name : "";
    GsfPtr<GsfInput> input(gsf_infile_child_by_index(storage, i));
    if (!input) throw EJetError(E_FAIL_CODE, u"Could not read '" + path + u"': an entry of the file is damaged.");
    GsfInfile* asStorage = GSF_IS_INFILE(input.get()) ? GSF_INFILE(input.get()) : nullptr;
    // A child counts as a storage only when it is an infile that reports a non-negative child
    // count; anything else is read as a stream's bytes.
    if (asStorage && gsf_infile_num_children(asStorage) >= 0) {
      child.isStorage = true;
      child.hasClassId = gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(asStorage), child.classId.data());
      ReadChildren(asStorage, child, path);
    } else {
      child.data = ReadStream(input.get(), path);
    }
    entry.children.push_back(std::move(child));
  }
}

// Passes the generated stream to a libgsf output.
class GsfSink : public biff::ByteSink {
 public:
  explicit GsfSink(GsfOutput* output) : FOutput(output) {}

 protected:
  void Put(std::string_view bytes) override {
    if (!bytes.empty() && !gsf_output_write(FOutput, bytes.size(), reinterpret_cast<const guint8*>(bytes.data())))
      throw EJetError(E_FAIL_CODE, u"Could not write the workbook.");
  }

 private:
  GsfOutput* FOutput;
};

bool SameAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Looks only at the root's direct children that are streams, because the generated stream lives at
// the root.
bool HasStream(const CompoundEntry& root, std::string_view name) {
  for (const CompoundEntry& child : root.children)
    if (!child.isStorage && SameAscii(child.name, name)) return true;
  return false;
}

// Closes an output and reports whether everything written reached it.
bool CloseOutput(GsfOutput* output) {
  const bool closed = gsf_output_close(output);
  return closed && gsf_output_error(output) == nullptr;
}

// Children are written in their stored order. Only the top call receives generatedStream;
// recursion into storages passes null, so a stream of the same name inside a storage is copied
// from its data.
void WriteEntries(GsfOutfile* storage, const CompoundEntry& entry, const std::string* generatedStream,
                  const std::function<void(biff::ByteSink&)>& generate) {
  for (const CompoundEntry& child : entry.children) {
    GsfPtr<GsfOutput> output(gsf_outfile_new_child(storage, child.name.c_str(), child.isStorage));
    if (!output) throw EJetError(E_FAIL_CODE, u"Could not write the workbook.");
    if (child.isStorage) {
      if (child.hasClassId) gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(output.get()), child.classId.data());
      WriteEntries(GSF_OUTFILE(output.get()), child, nullptr, generate);
    } else if (generatedStream && SameAscii(child.name, *generatedStream)) {
      GsfSink sink(output.get());
      generate(sink);
    } else if (!child.data.empty() &&
               !gsf_output_write(output.get(), child.data.size(), reinterpret_cast<const guint8*>(child.data.data()))) {
      throw EJetError(E_FAIL_CODE, u"Could not write the workbook.");
    }
    // Each child is closed here so that a failed close is reported at once rather than lost when
    // GsfPtr unrefs it.
    if (!CloseOutput(output.get())) throw EJetError(E_FAIL_CODE, u"Could not write the workbook.");
  }
}

// A temporary file in the target's folder, removed unless it was renamed.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::filesystem::path& target) {
    // The name ".NAME.XXXXXX" in the target's own folder keeps the later rename on one file
    // system; mkstemp replaces the X's and creates the file.
    std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
      throw EJetError(E_FAIL_CODE, u"Cannot create file \"" + platform::Utf8ToUtf16(pattern) + u"\". " +
                                       SystemText(errno));
    FPath = pattern;
    FFile = ::fdopen(fd, "wb");
    // A constructor that throws runs no destructor, so the descriptor is closed and the new file
    // removed here.
    if (!FFile) {
      ::close(fd);
      ::unlink(FPath.c_str());
      throw EJetError(E_FAIL_CODE, u"Cannot write the workbook. " + SystemText(errno));
    }
  }
  // Runs on every path out of WriteCompoundFile; after a successful Commit, FFile is null and
  // FPath empty, so nothing is closed or removed.
  ~TemporaryFile() {
    if (FFile) std::fclose(FFile);
    if (!FPath.empty()) ::unlink(FPath.c_str());
  }
  FILE* File() const { return FFile; }

  // Flushes, syncs and renames over target with the given permissions.
  void Commit(const std::filesystem::path& target, mode_t mode) {
    const bool written = std::fflush(FFile) == 0 && ::fchmod(::fileno(FFile), mode) == 0 &&
                         ::fsync(::fileno(FFile)) == 0;
    // errno is saved before fclose, so a failure of fflush, fchmod or fsync is reported rather
    // than whatever fclose leaves behind.
    const int error = errno;
    const bool closed = std::fclose(FFile) == 0;
    FFile = nullptr;
    if (!written || !closed)
      throw EJetError(E_FAIL_CODE, u"Cannot write the workbook. " + SystemText(written ? errno : error));
    if (::rename(FPath.c_str(), target.c_str()) != 0)
      throw EJetError(E_FAIL_CODE, u"Cannot replace \"" + platform::Utf8ToUtf16(target.string()) + u"\". " +
                                       SystemText(errno));
    // Clearing the path tells the destructor that nothing is left to remove.
    FPath.clear();
  }

 private:
  std::string FPath;
  FILE* FFile = nullptr;
};

mode_t TargetMode(const std::filesystem::path& target) {
  struct stat status;
  // An existing target keeps its permission bits, including the set-id and sticky bits that 07777
  // keeps.
  if (::stat(target.c_str(), &status) == 0) return status.st_mode & 07777;
  // umask can be read only by setting it, so it is set to 0 and restored at once; with umask 022 a
  // new file gets 0666 & ~022 = 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

CompoundEntry ReadCompoundFile(const std::u16string& path) {
  const std::string file = platform::Utf16ToUtf8(path);
  GError* error = nullptr;
  GsfPtr<GsfInput> input(gsf_input_stdio_new(file.c_str(), &error));
  if (!input) throw EJetError(E_FAIL_CODE, u"Could not open '" + path + u"': " + ErrorText(error));
  GsfPtr<GsfInfile> ole(gsf_infile_msole_new(input.get(), &error));
  // Any failure to parse the container is reported as a file of the wrong format, without libgsf's
  // message.
  if (!ole) {
    if (error) g_error_free(error);
    throw EJetError(E_FAIL_CODE, u"External table is not in the expected format: '" + path +
                                     u"' is not an Excel 97-2003 workbook.");
  }
  CompoundEntry root;
  root.isStorage = true;
  root.hasClassId = gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(ole.get()), root.classId.data());
  ReadChildren(ole.get(), root, path);
  return root;
}

CompoundEntry* FindStream(CompoundEntry& root, std::string_view name) {
  for (CompoundEntry& child : root.children)
    if (!child.isStorage && SameAscii(child.name, name)) return &child;
  return nullptr;
}

void WriteCompoundFile(const std::u16string& path, const CompoundEntry& root, const std::string& generatedStream,
                       const std::function<void(biff::ByteSink&)>& generate) {
  const std::filesystem::path target(platform::Utf16ToUtf8(path));
  const mode_t mode = TargetMode(target);
  TemporaryFile temporary(target);
  {
    // keep_open TRUE leaves the FILE open when libgsf closes its output, so TemporaryFile keeps
    // ownership and Commit closes it after syncing.
    GsfPtr<GsfOutput> sink(gsf_output_stdio_new_FILE(target.c_str(), temporary.File(), TRUE));
    GsfPtr<GsfOutfile> ole(sink ? gsf_outfile_msole_new(sink.get()) : nullptr);
    if (!ole) throw EJetError(E_FAIL_CODE, u"Could not write the workbook.");
    if (root.hasClassId) gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(ole.get()), root.classId.data());
    // When the root has no stream of that name, a holder containing only that empty entry is
    // written first so that generate still runs; the generated stream then comes before the copied
    // entries.
    if (!HasStream(root, generatedStream)) {
      CompoundEntry stream;
      stream.name = generatedStream;
      CompoundEntry holder;
      holder.children.push_back(std::move(stream));
      WriteEntries(ole.get(), holder, &generatedStream, generate);
    }
    WriteEntries(ole.get(), root, &generatedStream, generate);
    // Closing the container closes its sink as well.
    if (!CloseOutput(GSF_OUTPUT(ole.get())) || (!gsf_output_is_closed(sink.get()) && !CloseOutput(sink.get())) ||
        gsf_output_error(sink.get()))
      throw EJetError(E_FAIL_CODE, u"Could not write the workbook.");
  }
  // Reached only when every output closed without error; the inner block has already released the
  // libgsf objects before the file is synced and renamed.
  temporary.Commit(target, mode);
}

}  // namespace jet

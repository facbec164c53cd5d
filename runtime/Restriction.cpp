/*
 * Compiles a caller's SRestriction tree into a tree of Condition objects that copy their operands,
 * so the caller's memory is not needed afterwards, and evaluates it against rows of a RowSource.
 * Values are reduced to SortKeys (a class plus a number, real, case-folded text or bytes) by the
 * same ElementKey used for sorting, so property restrictions and sort order compare values alike.
 * Compile rejects deep nesting and restriction kinds the engine does not evaluate.
 */
#include "Restriction.h"

#include <algorithm>

#include "CaseFold.h"

namespace tarnwick_runtime {

using namespace mapi;

namespace {

// The root is built at depth 0 and Build fails above 64, so at most 65 levels are accepted, which
// bounds the recursion in Build and Matches.
constexpr int kMaxDepth = 64;

// Makes the key of element `index` of a multi-valued value, or of a single value, where `index` is
// ignored. Strings are decoded with the code page and case-folded; other byte data stays binary.
// Unsupported storage gives a Missing key.
SortKey ElementKey(ULONG type, const StoredValue::Data& data, size_t index, unsigned codePage) {
  SortKey key;
  const bool many = IsMultiValued(type);
  switch (StorageOf(type)) {
    case Storage::Number:
    case Storage::Numbers:
      key.cls = SortKey::Number;
      key.number = many ? std::get<std::vector<int64_t>>(data)[index] : std::get<int64_t>(data);
      break;
    case Storage::Real:
    case Storage::Reals:
      key.cls = SortKey::Real;
      key.real = many ? std::get<std::vector<double>>(data)[index] : std::get<double>(data);
      break;
    case Storage::Bytes:
    case Storage::ByteStrings: {
      const std::string& bytes = many ? std::get<std::vector<std::string>>(data)[index] : std::get<std::string>(data);
      if (IsStringType(type)) {
        key.cls = SortKey::Text;
        key.text = FoldCase(TextOf(type, bytes, codePage));
      } else {
        key.cls = SortKey::Binary;
        key.bytes = bytes;
      }
      break;
    }
    case Storage::Unsupported: break;
  }
  return key;
}

// A multi-valued value whose data is not one of the three vector kinds counts as one element.
size_t ElementCount(const StoredValue& value) {
  if (!IsMultiValued(value.Type())) return 1;
  return std::visit(
      [](const auto& data) -> size_t {
        using T = std::decay_t<decltype(data)>;
        if constexpr (std::is_same_v<T, std::vector<int64_t>> || std::is_same_v<T, std::vector<double>> ||
                      std::is_same_v<T, std::vector<std::string>>)
          return data.size();
        else
          return 1;
      },
      value.data);
}

// A PT_ERROR value is treated as absent in sorting and matching.
bool Present(const StoredValue* value) { return value && value->Type() != PT_ERROR; }

template <class T>
int Order(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Any relop other than the five named ones acts as RELOP_NE; Build rejects values above RELOP_NE.
bool Related(int comparison, ULONG relop) {
  switch (relop) {
    case RELOP_LT: return comparison < 0;
    case RELOP_LE: return comparison <= 0;
    case RELOP_GT: return comparison > 0;
    case RELOP_GE: return comparison >= 0;
    case RELOP_EQ: return comparison == 0;
    default: return comparison != 0;  // RELOP_NE
  }
}

bool Numeric(SortKey::Class cls) { return cls == SortKey::Number || cls == SortKey::Real; }

template <class Text>
bool ContentMatches(const Text& candidate, const Text& wanted, ULONG fuzzy) {
  // The low 16 bits choose the kind of match; the case flags in the high bits are applied by the
  // callers. Any other low value means a full-string match.
  switch (fuzzy & 0xFFFF) {
    case FL_SUBSTRING: return candidate.find(wanted) != Text::npos;
    // compare(0, n, wanted) on a shorter candidate compares only what exists, so "ab" is not a
    // prefix match for "abc".
    case FL_PREFIX: return candidate.compare(0, wanted.size(), wanted) == 0;
    default: return candidate == wanted;  // FL_FULLSTRING
  }
}

// FL_LOOSE also makes matching ignore case.
bool IgnoresCase(ULONG fuzzy) { return (fuzzy & (FL_IGNORECASE | FL_LOOSE)) != 0; }

}  // namespace

SortKey MakeSortKey(const StoredValue* value, unsigned codePage) {
  // An empty multi-valued value gets a Missing key, so it sorts before all others.
  if (!Present(value) || ElementCount(*value) == 0) return SortKey{};
  return ElementKey(value->Type(), value->data, 0, codePage);
}

int CompareKeys(const SortKey& a, const SortKey& b) {
  // A number against a real compares as doubles: 3 against 2.5 gives 3.0 > 2.5, so 1. Large int64
  // values can lose precision here.
  if (Numeric(a.cls) && Numeric(b.cls) && a.cls != b.cls) {
    const double x = a.cls == SortKey::Number ? static_cast<double>(a.number) : a.real;
    const double y = b.cls == SortKey::Number ? static_cast<double>(b.number) : b.real;
    return Order(x, y);
  }
  // Other mixed classes order by enum position: Missing, Number, Real, Text, Binary.
  if (a.cls != b.cls) return Order(a.cls, b.cls);
  switch (a.cls) {
    case SortKey::Number: return Order(a.number, b.number);
    case SortKey::Real: return Order(a.real, b.real);
    case SortKey::Text: return a.text.compare(b.text) < 0 ? -1 : (a.text == b.text ? 0 : 1);
    case SortKey::Binary: return a.bytes.compare(b.bytes) < 0 ? -1 : (a.bytes == b.bytes ? 0 : 1);
    default: return 0;
  }
}

HRESULT Condition::Compile(const SRestriction& restriction, unsigned codePage, std::unique_ptr<Condition>& out) {
  auto condition = std::make_unique<Condition>();
  const HRESULT hr = condition->Build(restriction, codePage, 0);
  // `out` is left as it was when compiling fails.
  if (SUCCEEDED(hr)) out = std::move(condition);
  return hr;
}

HRESULT Condition::Build(const SRestriction& r, unsigned codePage, int depth) {
  if (depth > kMaxDepth) return MAPI_E_TOO_COMPLEX;
  kind_ = r.rt;
  switch (r.rt) {
    case RES_AND:
    case RES_OR: {
      const ULONG count = r.rt == RES_AND ? r.res.resAnd.cRes : r.res.resOr.cRes;
      const SRestriction* items = r.rt == RES_AND ? r.res.resAnd.lpRes : r.res.resOr.lpRes;
      // A count with no array is malformed; a count of 0 is allowed, and such an AND matches every
      // row and such an OR none.
      if (count && !items) return MAPI_E_INVALID_PARAMETER;
      children_.resize(count);
      for (ULONG k = 0; k < count; ++k)
        if (HRESULT hr = children_[k].Build(items[k], codePage, depth + 1); FAILED(hr)) return hr;
      return S_OK;
    }
    case RES_NOT:
      if (!r.res.resNot.lpRes) return MAPI_E_INVALID_PARAMETER;
      children_.resize(1);
      return children_[0].Build(*r.res.resNot.lpRes, codePage, depth + 1);
    case RES_EXIST:
      tag_ = r.res.resExist.ulPropTag;
      return S_OK;
    case RES_CONTENT: {
      const SContentRestriction& content = r.res.resContent;
      StoredValue operand;
      // The operand is copied into a StoredValue, which lets the condition outlive the caller's
      // SPropValue.
      if (!content.lpProp || !FromPropValue(*content.lpProp, operand)) return MAPI_E_INVALID_PARAMETER;
      tag_ = content.ulPropTag;
      op_ = content.ulFuzzyLevel;
      if (IsStringType(operand.Type())) {
        text_ = TextOf(operand.Type(), operand.Bytes(), codePage);
        // The operand is folded once here; candidates are folded on each match.
        if (IgnoresCase(op_)) text_ = FoldCase(text_);
      } else if (operand.Type() == PT_BINARY) {
        binary_ = true;
        bytes_ = operand.Bytes();
      } else {
        // Content restrictions on values other than strings and binaries are not evaluated.
        return MAPI_E_TOO_COMPLEX;
      }
      return S_OK;
    }
    case RES_PROPERTY: {
      const SPropertyRestriction& property = r.res.resProperty;
      // RELOP_RE is a known operator the engine does not evaluate; any other value above RELOP_NE
      // is malformed.
      if (property.relop > RELOP_NE) return property.relop == RELOP_RE ? MAPI_E_TOO_COMPLEX : MAPI_E_INVALID_PARAMETER;
      StoredValue operand;
      if (!property.lpProp || !FromPropValue(*property.lpProp, operand)) return MAPI_E_INVALID_PARAMETER;
      tag_ = property.ulPropTag;
      op_ = property.relop;
      // Only the first element of a multi-valued operand is kept.
      operand_ = ElementKey(operand.Type(), operand.data, 0, codePage);
      return S_OK;
    }
    default: return MAPI_E_TOO_COMPLEX;
  }
}

bool Condition::Matches(const RowSource& rows, size_t row, unsigned codePage) const {
  switch (kind_) {
    case RES_AND:
      return std::all_of(children_.begin(), children_.end(),
                         [&](const Condition& c) { return c.Matches(rows, row, codePage); });
    case RES_OR:
      return std::any_of(children_.begin(), children_.end(),
                         [&](const Condition& c) { return c.Matches(rows, row, codePage); });
    // The negation of an absent property's test is true.
    case RES_NOT: return !children_[0].Matches(rows, row, codePage);
    default: break;
  }
  StoredValue scratch;
  const StoredValue* value = rows.Find(row, PROP_ID(tag_), scratch);
  // An absent property fails EXIST, CONTENT and PROPERTY tests alike.
  if (!Present(value)) return false;
  if (kind_ == RES_EXIST) return true;
  return kind_ == RES_CONTENT ? MatchesContent(*value, codePage) : MatchesProperty(*value, codePage);
}

bool Condition::MatchesContent(const StoredValue& value, unsigned codePage) const {
  const ULONG type = value.Type();
  const bool wantText = !binary_;
  // A string condition matches only string values, and a binary one only PT_BINARY or its
  // multi-valued form.
  if (wantText != IsStringType(type) || (binary_ && (type & ~MV_FLAG_BIT) != PT_BINARY)) return false;
  const size_t count = ElementCount(value);
  for (size_t k = 0; k < count; ++k) {
    const std::string& bytes =
        IsMultiValued(type) ? std::get<std::vector<std::string>>(value.data)[k] : value.Bytes();
    if (binary_) {
      if (ContentMatches(bytes, bytes_, op_)) return true;
      continue;
    }
    std::u16string text = TextOf(type, bytes, codePage);
    if (IgnoresCase(op_)) text = FoldCase(text);
    if (ContentMatches(text, text_, op_)) return true;
  }
  return false;
}

bool Condition::MatchesProperty(const StoredValue& value, unsigned codePage) const {
  const size_t count = ElementCount(value);
  for (size_t k = 0; k < count; ++k) {
    const SortKey key = ElementKey(value.Type(), value.data, k, codePage);
    // Keys of different classes are skipped unless both are numeric, so even RELOP_NE is false for
    // a numeric operand against a string property.
    const bool comparable = key.cls == operand_.cls || (Numeric(key.cls) && Numeric(operand_.cls));
    if (comparable && Related(CompareKeys(key, operand_), op_)) return true;
  }
  return false;
}

}  // namespace tarnwick_runtime

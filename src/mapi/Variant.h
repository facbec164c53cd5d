// The universal value type of the programs: an OLE Automation variant with the
// VARTYPE codes the system uses and 0-based one-dimensional arrays.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mapi {

using VARTYPE = uint16_t;
constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_I2 = 2;       // Smallint
constexpr VARTYPE VT_I4 = 3;       // Integer
constexpr VARTYPE VT_R4 = 4;       // Single
constexpr VARTYPE VT_R8 = 5;       // Double
constexpr VARTYPE VT_CY = 6;       // Currency: 64-bit integer scaled by 10000
constexpr VARTYPE VT_DATE = 7;     // days since 1899-12-30, time as fraction
constexpr VARTYPE VT_BSTR = 8;     // OleStr: UTF-16 text
constexpr VARTYPE VT_BOOL = 11;
constexpr VARTYPE VT_VARIANT = 12;
constexpr VARTYPE VT_UI1 = 17;     // Byte
constexpr VARTYPE VT_I8 = 20;      // Int64
constexpr VARTYPE VT_ARRAY = 0x2000;

class Variant {
 public:
  Variant() = default;  // Empty

  static Variant I2(int16_t v) { return Scalar(VT_I2, v, 0); }
  static Variant I4(int32_t v) { return Scalar(VT_I4, v, 0); }
  static Variant R4(float v) { return Scalar(VT_R4, 0, v); }
  static Variant R8(double v) { return Scalar(VT_R8, 0, v); }
  static Variant Currency(int64_t scaled) { return Scalar(VT_CY, scaled, 0); }
  static Variant Date(double days) { return Scalar(VT_DATE, 0, days); }
  static Variant Bool(bool v) { return Scalar(VT_BOOL, v ? 1 : 0, 0); }
  static Variant Byte(uint8_t v) { return Scalar(VT_UI1, v, 0); }
  static Variant I8(int64_t v) { return Scalar(VT_I8, v, 0); }
  static Variant Text(std::u16string text) {
    Variant r;
    r.vt_ = VT_BSTR;
    r.text_ = std::move(text);
    return r;
  }
  // An array of elementType (VT_VARIANT when the elements are variants themselves).
  static Variant Array(VARTYPE elementType, std::vector<Variant> elements) {
    Variant r;
    r.vt_ = static_cast<VARTYPE>(VT_ARRAY | elementType);
    r.elements_ = std::make_shared<const std::vector<Variant>>(std::move(elements));
    return r;
  }

  VARTYPE Type() const { return vt_; }
  bool IsEmpty() const { return vt_ == VT_EMPTY; }
  bool IsArray() const { return (vt_ & VT_ARRAY) != 0; }
  VARTYPE ElementType() const { return static_cast<VARTYPE>(vt_ & ~VT_ARRAY); }

  // VT_I2, VT_I4, VT_UI1, VT_I8, VT_BOOL (0/1) and VT_CY (the scaled integer).
  int64_t Integer() const { return int_; }
  // VT_R4, VT_R8 and VT_DATE.
  double Real() const { return real_; }
  bool BoolValue() const { return int_ != 0; }
  const std::u16string& TextValue() const { return text_; }
  const std::vector<Variant>& Elements() const {
    static const std::vector<Variant> none;
    return elements_ ? *elements_ : none;
  }

  friend bool operator==(const Variant& a, const Variant& b) {
    return a.vt_ == b.vt_ && a.int_ == b.int_ && a.real_ == b.real_ && a.text_ == b.text_ &&
           a.Elements() == b.Elements();
  }

 private:
  static Variant Scalar(VARTYPE vt, int64_t i, double d) {
    Variant r;
    r.vt_ = vt;
    r.int_ = i;
    r.real_ = d;
    return r;
  }

  VARTYPE vt_ = VT_EMPTY;
  int64_t int_ = 0;
  double real_ = 0;
  std::u16string text_;
  std::shared_ptr<const std::vector<Variant>> elements_;
};

}  // namespace mapi

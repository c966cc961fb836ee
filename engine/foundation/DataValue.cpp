/*
 * Implements the tagged variant: scalars live directly in the union, while STRING and the three
 * containers are heap objects that the union points at and the value owns. clear is the one place
 * that deletes a payload and zeroes the union; reset, assignment and the destructor all go through
 * it. Conversions read the union according to the tag. getDescription walks containers recursively
 * and indents them with tabs.
 */
#include "engine/foundation/DataValue.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <sstream>

#include "engine/foundation/Assert.h"
#include "engine/foundation/EngineUtils.h"

namespace vane {

// Static constants that the const container accessors hand out by reference when the tag does not
// match.
const DataValue DataValue::Null;
const ValueVector DataValue::EmptyValueVector;
const ValueMap DataValue::EmptyValueMap;
const ValueMapIntKey DataValue::EmptyValueMapIntKey;

namespace {

// Text to double, keeping at most seven decimals so that long fractions in
// resource files convert the same everywhere; an exponent after the
// fraction is kept.
double limitedAtof(const char* text) {
  if (!text) return 0.0;
  char buffer[257];
  std::strncpy(buffer, text, 256);
  // Only the first 256 bytes are parsed; longer text is cut off here.
  buffer[256] = '\0';
  const char* dot = std::strchr(buffer, '.');
  // A dot at index 248 or later is left alone, and the text is parsed as copied.
  if (dot && dot - buffer < 248) {
    const size_t keep = static_cast<size_t>(dot - buffer) + 1;
    size_t digitsEnd = keep;
    while (digitsEnd - keep < 7 && buffer[digitsEnd] >= '0' && buffer[digitsEnd] <= '9') ++digitsEnd;
    size_t rest = digitsEnd;
    while (buffer[rest] >= '0' && buffer[rest] <= '9') ++rest;
    std::memmove(buffer + digitsEnd, buffer + rest, std::strlen(buffer + rest) + 1);
  }
  // Unparsable text gives 0.0.
  return std::atof(buffer);
}

// Decimal text to int like atoi, but clamped instead of overflowing.
int clampedAtoi(const char* text) {
  // When strtol overflows it returns LONG_MAX or LONG_MIN, and text without digits gives 0. On
  // either width of long, "3000000000" ends as INT_MAX.
  const long v = std::strtol(text, nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}


// The classic locale keeps the decimal separator a dot whatever the global locale is; fixed(0.5,
// 7) gives "0.5000000".
std::string fixed(double v, int decimals) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << std::fixed << std::setprecision(decimals) << v;
  return out.str();
}

// Maps made by reset get a max load factor of 1.0 set explicitly. Maps copied or moved in through
// the constructors keep their own.
ValueMap* newMap() {
  auto* m = new ValueMap();
  m->max_load_factor(1.0f);
  return m;
}

ValueMapIntKey* newIntKeyMap() {
  auto* m = new ValueMapIntKey();
  m->max_load_factor(1.0f);
  return m;
}

void describe(const DataValue& v, int depth, std::string& out);

// Indents one tab deeper than the parent and writes "key: ". The child is then rendered at that
// depth, so a nested container opens on a new line.
void describeChild(const std::string& key, const DataValue& v, int depth, std::string& out) {
  out.append(static_cast<size_t>(depth + 1), '\t');
  out += key;
  out += ": ";
  describe(v, depth + 1, out);
}

// Scalars print on their key's line; a container at depth above 0 starts a fresh line. At depth 0,
// a map holding a: 1 renders as "{\n\ta: 1\n}\n".
void describe(const DataValue& v, int depth, std::string& out) {
  const std::string tabs(static_cast<size_t>(depth), '\t');
  switch (v.getType()) {
    case DataValue::Type::VECTOR: {
      if (depth > 0) out += '\n';
      out += tabs + "[\n";
      int i = 0;
      // Vector elements are labelled with their index, counting from 0.
      for (const auto& e : v.asValueVector()) describeChild(std::to_string(i++), e, depth, out);
      out += tabs + "]\n";
      break;
    }
    case DataValue::Type::MAP:
      if (depth > 0) out += '\n';
      out += tabs + "{\n";
      // Keys come out in the hash map's iteration order, not in sorted order.
      for (const auto& e : v.asValueMap()) describeChild(e.first, e.second, depth, out);
      out += tabs + "}\n";
      break;
    case DataValue::Type::INT_KEY_MAP:
      if (depth > 0) out += '\n';
      out += tabs + "{\n";
      for (const auto& e : v.asIntKeyMap()) describeChild(std::to_string(e.first), e.second, depth, out);
      out += tabs + "}\n";
      break;
    default:
      out += v.asString();
      out += '\n';
      break;
  }
}

}  // namespace

// Zeroes the whole union, so pointer members read as null and clear does nothing on a fresh value.
// Every other constructor delegates here first.
DataValue::DataValue() : _type(Type::NONE) { std::memset(&_field, 0, sizeof _field); }

DataValue::DataValue(unsigned char v) : DataValue() {
  _field.byteVal = v;
  _type = Type::BYTE;
}

DataValue::DataValue(int v) : DataValue() {
  _field.intVal = v;
  _type = Type::INTEGER;
}

DataValue::DataValue(float v) : DataValue() {
  _field.floatVal = v;
  _type = Type::FLOAT;
}

DataValue::DataValue(double v) : DataValue() {
  _field.doubleVal = v;
  _type = Type::DOUBLE;
}

DataValue::DataValue(bool v) : DataValue() {
  _field.boolVal = v;
  _type = Type::BOOLEAN;
}

DataValue::DataValue(const char* v) : DataValue() {
  // reset allocates the empty string before the pointer is checked, so a null pointer leaves the
  // value an empty STRING.
  reset(Type::STRING);
  if (v) *_field.strVal = v;
}

DataValue::DataValue(const std::string& v) : DataValue() {
  _field.strVal = new std::string(v);
  _type = Type::STRING;
}

DataValue::DataValue(const ValueVector& v) : DataValue() {
  _field.vectorVal = new ValueVector(v);
  _type = Type::VECTOR;
}

DataValue::DataValue(ValueVector&& v) : DataValue() {
  _field.vectorVal = new ValueVector(std::move(v));
  _type = Type::VECTOR;
}

DataValue::DataValue(const ValueMap& v) : DataValue() {
  _field.mapVal = new ValueMap(v);  // the copy keeps the source's load factor
  _type = Type::MAP;
}

DataValue::DataValue(ValueMap&& v) : DataValue() {
  _field.mapVal = new ValueMap(std::move(v));
  _type = Type::MAP;
}

DataValue::DataValue(const ValueMapIntKey& v) : DataValue() {
  _field.intKeyMapVal = new ValueMapIntKey(v);
  _type = Type::INT_KEY_MAP;
}

DataValue::DataValue(ValueMapIntKey&& v) : DataValue() {
  _field.intKeyMapVal = new ValueMapIntKey(std::move(v));
  _type = Type::INT_KEY_MAP;
}

// Both constructors start from NONE and then assign, so the logic for copying and for taking a
// payload lives only in the two assignment operators.
DataValue::DataValue(const DataValue& other) : DataValue() { *this = other; }

DataValue::DataValue(DataValue&& other) noexcept : DataValue() { *this = std::move(other); }

DataValue& DataValue::operator=(const DataValue& other) {
  if (this == &other) return *this;
  // A value may be assigned a copy of something it contains; copy the
  // source's payload before reset frees it.
  if (other._type >= Type::STRING) {
    // The deep copy is built in a temporary and then moved in. If an allocation throws, this value
    // is left unchanged.
    DataValue copy;
    switch (other._type) {
      case Type::STRING: copy._field.strVal = new std::string(*other._field.strVal); break;
      case Type::VECTOR: copy._field.vectorVal = new ValueVector(*other._field.vectorVal); break;
      case Type::MAP: copy._field.mapVal = new ValueMap(*other._field.mapVal); break;
      // INT_KEY_MAP is the only tag left at or above STRING.
      default: copy._field.intKeyMapVal = new ValueMapIntKey(*other._field.intKeyMapVal); break;
    }
    copy._type = other._type;
    return *this = std::move(copy);
  }
  // For scalars, reset frees any owned payload and sets the tag, and the union is then copied
  // bitwise.
  reset(other._type);
  _field = other._field;
  return *this;
}

DataValue& DataValue::operator=(DataValue&& other) noexcept {
  if (this == &other) return *this;
  // Take the payload first: the source may live inside this value.
  const Field field = other._field;
  const Type type = other._type;
  // The source becomes NONE before clear runs. If clear destroys it as part of this value's
  // container, it frees nothing that the taken payload still needs.
  std::memset(&other._field, 0, sizeof other._field);
  other._type = Type::NONE;
  clear();
  _field = field;
  _type = type;
  return *this;
}

DataValue::~DataValue() { clear(); }

// Only the four pointer tags own memory.
void DataValue::clear() {
  switch (_type) {
    case Type::STRING: delete _field.strVal; break;
    case Type::VECTOR: delete _field.vectorVal; break;
    case Type::MAP: delete _field.mapVal; break;
    case Type::INT_KEY_MAP: delete _field.intKeyMapVal; break;
    default: break;
  }
  std::memset(&_field, 0, sizeof _field);
  _type = Type::NONE;
}

void DataValue::reset(Type type) {
  // The same type returns without clearing, so reset(Type::STRING) on "abc" keeps "abc".
  if (_type == type) return;
  clear();
  switch (type) {
    case Type::STRING: _field.strVal = new std::string(); break;
    case Type::VECTOR: _field.vectorVal = new ValueVector(); break;
    case Type::MAP: _field.mapVal = newMap(); break;
    case Type::INT_KEY_MAP: _field.intKeyMapVal = newIntKeyMap(); break;
    default: break;
  }
  _type = type;
}

// Floats are clamped through clampToInt and strings parsed through clampedAtoi, so "12abc" gives
// 12 and "abc" gives 0. NONE and the containers give 0.
int DataValue::asInt() const {
  switch (_type) {
    case Type::BYTE: return _field.byteVal;
    case Type::INTEGER: return _field.intVal;
    case Type::FLOAT: return clampToInt(_field.floatVal);
    case Type::DOUBLE: return clampToInt(_field.doubleVal);
    case Type::BOOLEAN: return _field.boolVal ? 1 : 0;
    case Type::STRING: return clampedAtoi(_field.strVal->c_str());
    default: return 0;
  }
}

float DataValue::asFloat() const {
  switch (_type) {
    case Type::BYTE: return _field.byteVal;
    case Type::INTEGER: return static_cast<float>(_field.intVal);
    case Type::FLOAT: return _field.floatVal;
    case Type::DOUBLE: return static_cast<float>(_field.doubleVal);
    case Type::BOOLEAN: return _field.boolVal ? 1.0f : 0.0f;
    case Type::STRING: return static_cast<float>(limitedAtof(_field.strVal->c_str()));
    default: return 0.0f;
  }
}

double DataValue::asDouble() const {
  switch (_type) {
    case Type::BYTE: return _field.byteVal;
    case Type::INTEGER: return _field.intVal;
    case Type::FLOAT: return _field.floatVal;
    case Type::DOUBLE: return _field.doubleVal;
    case Type::BOOLEAN: return _field.boolVal ? 1.0 : 0.0;
    case Type::STRING: return limitedAtof(_field.strVal->c_str());
    default: return 0.0;
  }
}

bool DataValue::asBool() const {
  switch (_type) {
    case Type::BYTE: return _field.byteVal != 0;
    case Type::INTEGER: return _field.intVal != 0;
    case Type::FLOAT: return _field.floatVal != 0.0f;
    case Type::DOUBLE: return _field.doubleVal != 0.0;
    case Type::BOOLEAN: return _field.boolVal;
    // Any string other than exactly "0" or "false" is true, including "" and "FALSE".
    case Type::STRING: return *_field.strVal != "0" && *_field.strVal != "false";
    default: return false;
  }
}

std::string DataValue::asString() const {
  switch (_type) {
    // A BYTE becomes a one-character string holding that byte, not its decimal digits.
    case Type::BYTE: return std::string(1, static_cast<char>(_field.byteVal));
    case Type::INTEGER: return std::to_string(_field.intVal);
    // Fixed notation with 7 decimals for FLOAT and 16 for DOUBLE: 1.5f gives "1.5000000".
    case Type::FLOAT: return fixed(_field.floatVal, 7);
    case Type::DOUBLE: return fixed(_field.doubleVal, 16);
    case Type::BOOLEAN: return _field.boolVal ? "true" : "false";
    case Type::STRING: return *_field.strVal;
    default: return std::string();
  }
}

const char* DataValue::typeName(Type type) {
  switch (type) {
    case Type::NONE: return "NONE";
    case Type::BYTE: return "BYTE";
    case Type::INTEGER: return "INTEGER";
    case Type::FLOAT: return "FLOAT";
    case Type::DOUBLE: return "DOUBLE";
    case Type::BOOLEAN: return "BOOLEAN";
    case Type::STRING: return "STRING";
    case Type::VECTOR: return "VECTOR";
    case Type::MAP: return "MAP";
    case Type::INT_KEY_MAP: return "INT_KEY_MAP";
  }
  // Reached only for a tag outside the enumerators, since the switch returns for each of them.
  return "UNKNOWN";
}

void DataValue::wrongContainer(Type wanted) const {
  // The message names both types, for example "DataValue holds MAP, not VECTOR"; the header
  // declares this method noreturn.
  assertFailed("holds the requested container", __FILE__, __LINE__,
               std::string("DataValue holds ") + typeName(_type) + ", not " + typeName(wanted));
}

ValueVector& DataValue::asValueVector() {
  // The tag is checked before the pointer is dereferenced. A mismatch never returns.
  if (_type != Type::VECTOR) wrongContainer(Type::VECTOR);
  return *_field.vectorVal;
}

const ValueVector& DataValue::asValueVector() const {
  // A mismatch yields the shared empty constant, so reading the wrong container just finds no
  // elements.
  return _type == Type::VECTOR ? *_field.vectorVal : EmptyValueVector;
}

ValueMap& DataValue::asValueMap() {
  if (_type != Type::MAP) wrongContainer(Type::MAP);
  return *_field.mapVal;
}

const ValueMap& DataValue::asValueMap() const {
  return _type == Type::MAP ? *_field.mapVal : EmptyValueMap;
}

ValueMapIntKey& DataValue::asIntKeyMap() {
  if (_type != Type::INT_KEY_MAP) wrongContainer(Type::INT_KEY_MAP);
  return *_field.intKeyMapVal;
}

const ValueMapIntKey& DataValue::asIntKeyMap() const {
  return _type == Type::INT_KEY_MAP ? *_field.intKeyMapVal : EmptyValueMapIntKey;
}

std::string DataValue::getDescription() const {
  std::string out = "\n";
  // describe appends at depth 0, so the brackets of the top-level container carry no indentation.
  describe(*this, 0, out);
  return out;
}

}  // namespace vane

#pragma once
// The engine's tagged variant: a scalar, a string, or a container of further
// values. Property lists arrive as trees of these, and the configuration
// keeps its keys in a string-keyed map of them. A value owns its string or
// container: copies are deep, moves hand the payload over.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace vane {

class DataValue;

using ValueVector = std::vector<DataValue>;
using ValueMap = std::unordered_map<std::string, DataValue>;
using ValueMapIntKey = std::unordered_map<int, DataValue>;

// Longer spellings of the same containers.
using DataValueVector = ValueVector;
using DataValueMap = ValueMap;
using DataValueMapIntKey = ValueMapIntKey;

class DataValue {
 public:
  enum class Type : int32_t {
    NONE = 0,
    BYTE = 1,
    INTEGER = 2,
    FLOAT = 3,
    DOUBLE = 4,
    BOOLEAN = 5,
    STRING = 6,
    VECTOR = 7,
    MAP = 8,
    INT_KEY_MAP = 9,
  };

  static const DataValue Null;
  // Answered by the const container accessors when the value holds
  // something else. Never writable.
  static const ValueVector EmptyValueVector;
  static const ValueMap EmptyValueMap;
  static const ValueMapIntKey EmptyValueMapIntKey;

  DataValue();
  explicit DataValue(unsigned char v);
  DataValue(int v);
  DataValue(float v);
  DataValue(double v);
  DataValue(bool v);
  // A null pointer gives an empty string.
  DataValue(const char* v);
  DataValue(const std::string& v);
  DataValue(const ValueVector& v);
  DataValue(ValueVector&& v);
  DataValue(const ValueMap& v);
  DataValue(ValueMap&& v);
  DataValue(const ValueMapIntKey& v);
  DataValue(ValueMapIntKey&& v);

  DataValue(const DataValue& other);
  DataValue(DataValue&& other) noexcept;
  DataValue& operator=(const DataValue& other);
  DataValue& operator=(DataValue&& other) noexcept;
  ~DataValue();

  Type getType() const { return _type; }
  bool isNull() const { return _type == Type::NONE; }

  // Conversions never change the value.
  int asInt() const;
  float asFloat() const;
  double asDouble() const;
  bool asBool() const;
  std::string asString() const;

  // The const forms answer the shared empty container when the value holds
  // another type; the mutable forms stop the process with a message naming
  // both types, since handing out a writable container would be a lie.
  ValueVector& asValueVector();
  const ValueVector& asValueVector() const;
  ValueMap& asValueMap();
  const ValueMap& asValueMap() const;
  ValueMapIntKey& asIntKeyMap();
  const ValueMapIntKey& asIntKeyMap() const;

  // "\n" followed by an indented, multi-line rendering of the value.
  std::string getDescription() const;

  // Frees an owned string or container; the value becomes NONE.
  void clear();
  // Switches to the given type with an empty payload (nothing when the
  // value already has that type).
  void reset(Type type);

  static const char* typeName(Type type);

 private:
  union Field {
    unsigned char byteVal;
    int intVal;
    float floatVal;
    double doubleVal;
    bool boolVal;
    std::string* strVal;
    ValueVector* vectorVal;
    ValueMap* mapVal;
    ValueMapIntKey* intKeyMapVal;
  };

  [[noreturn]] void wrongContainer(Type wanted) const;

  Field _field;
  Type _type;
};

}  // namespace vane

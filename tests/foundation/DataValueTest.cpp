/*
 * Tests DataValue, a tagged value holding nothing, a byte, int, float, double, bool, string,
 * vector, string-keyed map or int-keyed map. A table checks each conversion across types; further
 * tests check that copies are deep, moves leave the source NONE, self-assignment and assignment
 * from an own element keep the value, reset switches type, and map copies keep their max load
 * factor. Const accessors of another type answer shared read-only empty containers, while mutable
 * ones stop the process with a message naming both types. getDescription renders nested containers
 * with one more tab per depth.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <type_traits>

#include "engine/foundation/DataValue.h"

namespace vane {
namespace {

using Type = DataValue::Type;

// One row: a value and what each accessor must return for it.
struct ConversionCase {
  const char* label;
  DataValue value;
  int asInt;
  double asDouble;  // asFloat is checked against the same number narrowed
  bool asBool;
  std::string asString;
};

ValueVector someVector() { return ValueVector{DataValue(1), DataValue("x")}; }
ValueMap someMap() { return ValueMap{{"k", DataValue(2)}}; }
ValueMapIntKey someIntKeyMap() { return ValueMapIntKey{{3, DataValue(true)}}; }

// Text keeps only seven digits after the point before its exponent, so "2.123456789e3" reads as
// 2.1234567e3, or 2123.4567, while asInt stops at the point, so "3.9" gives 3 and "2.5e3" gives 2.
TEST(DataValue, ConversionTable) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Bytes convert to a one-character string, floats print seven decimals and doubles sixteen,
  // out-of-range doubles and text clamp to INT_MAX or INT_MIN, only "false" and "0" text or zero
  // numbers are false, and containers give 0, false and an empty string.
  const ConversionCase cases[] = {
      {"none", DataValue(), 0, 0.0, false, ""},
      {"byte", DataValue(static_cast<unsigned char>(65)), 65, 65.0, true, "A"},
      {"zero byte", DataValue(static_cast<unsigned char>(0)), 0, 0.0, false, std::string(1, '\0')},
      {"high byte", DataValue(static_cast<unsigned char>(200)), 200, 200.0, true, std::string(1, '\xc8')},
      {"negative int", DataValue(-42), -42, -42.0, true, "-42"},
      {"zero int", DataValue(0), 0, 0.0, false, "0"},
      {"float tenth", DataValue(0.1f), 0, static_cast<double>(0.1f), true, "0.1000000"},
      {"negative float", DataValue(-2.75f), -2, -2.75, true, "-2.7500000"},
      {"double half", DataValue(0.5), 0, 0.5, true, "0.5000000000000000"},
      {"negative double", DataValue(-3.99), -3, -3.99, true, "-3.9900000000000002"},
      {"huge double", DataValue(1e20), INT_MAX, 1e20, true, "100000000000000000000.0000000000000000"},
      {"huge negative double", DataValue(-1e20), INT_MIN, -1e20, true, "-100000000000000000000.0000000000000000"},
      {"true", DataValue(true), 1, 1.0, true, "true"},
      {"false", DataValue(false), 0, 0.0, false, "false"},
      {"decimal text", DataValue("3.9"), 3, 3.9, true, "3.9"},
      {"text false", DataValue("false"), 0, 0.0, false, "false"},
      {"text zero", DataValue("0"), 0, 0.0, false, "0"},
      {"text FALSE", DataValue("FALSE"), 0, 0.0, true, "FALSE"},
      {"text no", DataValue("no"), 0, 0.0, true, "no"},
      {"empty text", DataValue(""), 0, 0.0, true, ""},
      {"null text", DataValue(static_cast<const char*>(nullptr)), 0, 0.0, true, ""},
      {"nine decimals", DataValue(std::string("1.123456789")), 1, 1.1234567, true, "1.123456789"},
      {"exponent after long fraction", DataValue("2.123456789e3"), 2, 2123.4567, true, "2.123456789e3"},
      {"exponent", DataValue("2.5e3"), 2, 2500.0, true, "2.5e3"},
      {"int overflow text", DataValue("99999999999"), INT_MAX, 99999999999.0, true, "99999999999"},
      {"not a number", DataValue("abc"), 0, 0.0, true, "abc"},
      {"vector", DataValue(someVector()), 0, 0.0, false, ""},
      {"map", DataValue(someMap()), 0, 0.0, false, ""},
      {"int key map", DataValue(someIntKeyMap()), 0, 0.0, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.value.asInt(), c.asInt);
    EXPECT_DOUBLE_EQ(c.value.asDouble(), c.asDouble);
    EXPECT_FLOAT_EQ(c.value.asFloat(), static_cast<float>(c.asDouble));
    EXPECT_EQ(c.value.asBool(), c.asBool);
    EXPECT_EQ(c.value.asString(), c.asString);
  }
  // NaN converts to int 0 from both double and float instead of clamping.
  EXPECT_EQ(DataValue(nan).asInt(), 0);
  EXPECT_EQ(DataValue(static_cast<float>(nan)).asInt(), 0);
}

TEST(DataValue, ConstructorsSetTheType) {
  EXPECT_EQ(DataValue().getType(), Type::NONE);
  EXPECT_TRUE(DataValue::Null.isNull());
  EXPECT_EQ(DataValue(static_cast<unsigned char>(1)).getType(), Type::BYTE);
  EXPECT_EQ(DataValue(1).getType(), Type::INTEGER);
  // A char takes the int constructor, not the byte one.
  EXPECT_EQ(DataValue('a').getType(), Type::INTEGER);
  EXPECT_EQ(DataValue(1.0f).getType(), Type::FLOAT);
  EXPECT_EQ(DataValue(1.0).getType(), Type::DOUBLE);
  EXPECT_EQ(DataValue(true).getType(), Type::BOOLEAN);
  EXPECT_EQ(DataValue("a").getType(), Type::STRING);
  EXPECT_EQ(DataValue(std::string("a")).getType(), Type::STRING);
  EXPECT_EQ(DataValue(someVector()).getType(), Type::VECTOR);
  EXPECT_EQ(DataValue(someMap()).getType(), Type::MAP);
  EXPECT_EQ(DataValue(someIntKeyMap()).getType(), Type::INT_KEY_MAP);
}

TEST(DataValue, CopiesAreDeepAndMovesHandOver) {
  DataValue source(ValueMap{{"a", DataValue(1)}, {"list", DataValue(someVector())}});
  DataValue target("text");
  target = source;
  ASSERT_EQ(target.getType(), Type::MAP);
  // Changing the source after assignment shows the copy shares no nested storage.
  source.asValueMap()["a"] = DataValue(5);
  source.asValueMap()["list"].asValueVector().clear();
  EXPECT_EQ(target.asValueMap().at("a").asInt(), 1);
  EXPECT_EQ(target.asValueMap().at("list").asValueVector().size(), 2u);

  DataValue copied(target);
  EXPECT_EQ(copied.asValueMap().at("list").asValueVector()[1].asString(), "x");

  DataValue moved(std::move(copied));
  // A moved-from value becomes NONE.
  EXPECT_TRUE(copied.isNull());
  EXPECT_EQ(moved.asValueMap().size(), 2u);

  DataValue other(7);
  other = std::move(moved);
  EXPECT_TRUE(moved.isNull());
  EXPECT_EQ(moved.asString(), "");
  EXPECT_EQ(other.asValueMap().at("a").asInt(), 1);

  // Scalar over container, container over scalar, string over string.
  other = DataValue(2.5);
  EXPECT_EQ(other.getType(), Type::DOUBLE);
  DataValue s1("one"), s2("two");
  s1 = s2;
  // Changing s2 after the assignment leaves s1 with its own string.
  s2 = DataValue("changed");
  EXPECT_EQ(s1.asString(), "two");
}

TEST(DataValue, SelfAssignmentKeepsTheValue) {
  DataValue v(someMap());
  DataValue& alias = v;
  v = alias;
  EXPECT_EQ(v.asValueMap().at("k").asInt(), 2);
  // Self-move also keeps the value.
  v = std::move(alias);
  EXPECT_EQ(v.asValueMap().at("k").asInt(), 2);
}

// Assigning a value one of its own elements frees the container the
// element lives in; the element must be taken first.
TEST(DataValue, AssigningFromAnOwnElementIsSafe) {
  DataValue v(ValueVector{DataValue(1), DataValue(someMap())});
  v = v.asValueVector()[1];
  ASSERT_EQ(v.getType(), Type::MAP);
  EXPECT_EQ(v.asValueMap().at("k").asInt(), 2);

  DataValue w(ValueMap{{"inner", DataValue(someVector())}});
  w = std::move(w.asValueMap()["inner"]);
  ASSERT_EQ(w.getType(), Type::VECTOR);
  EXPECT_EQ(w.asValueVector()[1].asString(), "x");
}

TEST(DataValue, ResetAndClear) {
  DataValue v("text");
  v.reset(Type::STRING);
  EXPECT_EQ(v.asString(), "text");  // same type: untouched
  v.reset(Type::MAP);
  // Resetting to a container type gives an empty one whose max load factor is 1.0.
  EXPECT_TRUE(v.asValueMap().empty());
  EXPECT_FLOAT_EQ(v.asValueMap().max_load_factor(), 1.0f);
  v.reset(Type::INT_KEY_MAP);
  EXPECT_FLOAT_EQ(v.asIntKeyMap().max_load_factor(), 1.0f);
  v.reset(Type::VECTOR);
  v.asValueVector().push_back(DataValue(3));
  EXPECT_EQ(v.asValueVector().size(), 1u);
  // clear returns to NONE, which converts to 0.
  v.clear();
  EXPECT_TRUE(v.isNull());
  EXPECT_EQ(v.asInt(), 0);
}

TEST(DataValue, MapCopiesKeepTheLoadFactor) {
  ValueMap m{{"a", DataValue(1)}};
  m.max_load_factor(0.5f);
  // Both construction from a map and assignment over a string carry the load factor, so copying
  // must take it along with the entries.
  DataValue v(m);
  EXPECT_FLOAT_EQ(v.asValueMap().max_load_factor(), 0.5f);
  DataValue w("x");
  w = v;
  EXPECT_FLOAT_EQ(w.asValueMap().max_load_factor(), 0.5f);
}

TEST(DataValue, ConstAccessorsAnswerTheSharedEmptyContainers) {
  // Compile-time checks that the shared empties are const, so accessors that return them can't be
  // used to change them.
  static_assert(std::is_const<decltype(DataValue::EmptyValueVector)>::value, "shared empties are read-only");
  static_assert(std::is_const<decltype(DataValue::EmptyValueMap)>::value, "shared empties are read-only");
  static_assert(std::is_const<decltype(DataValue::EmptyValueMapIntKey)>::value, "shared empties are read-only");
  const DataValue values[] = {DataValue(), DataValue(5), DataValue("abc"), DataValue(someMap()),
                              DataValue(someVector()), DataValue(someIntKeyMap())};
  for (const DataValue& v : values) {
    SCOPED_TRACE(DataValue::typeName(v.getType()));
    // An accessor of a different type must answer the very same shared object, compared by
    // address.
    if (v.getType() != Type::VECTOR) {
      EXPECT_EQ(&v.asValueVector(), &DataValue::EmptyValueVector);
    }
    if (v.getType() != Type::MAP) {
      EXPECT_EQ(&v.asValueMap(), &DataValue::EmptyValueMap);
    }
    if (v.getType() != Type::INT_KEY_MAP) {
      EXPECT_EQ(&v.asIntKeyMap(), &DataValue::EmptyValueMapIntKey);
    }
  }
  EXPECT_TRUE(DataValue::EmptyValueVector.empty());
  EXPECT_TRUE(DataValue::EmptyValueMap.empty());
  // A const accessor of the matching type answers the real contents.
  const DataValue vec(someVector());
  EXPECT_EQ(vec.asValueVector().size(), 2u);
}

TEST(DataValueDeathTest, MutableAccessorsOfAnotherTypeStop) {
  // The threadsafe style re-runs the test binary for each death check, so the child starts fresh.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  DataValue text("abc");
  // The message names the held type and the requested one.
  EXPECT_DEATH(text.asValueVector(), "DataValue holds STRING, not VECTOR");
  DataValue number(3);
  EXPECT_DEATH(number.asValueMap(), "DataValue holds INTEGER, not MAP");
  DataValue none;
  EXPECT_DEATH(none.asValueMap(), "DataValue holds NONE, not MAP");
  DataValue vec(someVector());
  EXPECT_DEATH(vec.asIntKeyMap(), "DataValue holds VECTOR, not INT_KEY_MAP");
}

TEST(DataValue, Descriptions) {
  struct Case {
    const char* label;
    DataValue value;
    std::string expected;
  };
  // Every description starts and ends with a newline; each nesting level adds a tab, a nested
  // container's key line ends in ": " and its brackets sit on their own lines at the deeper
  // indent, and vector entries are keyed by index.
  const Case cases[] = {
      {"scalar", DataValue(5), "\n5\n"},
      {"none", DataValue(), "\n\n"},
      {"map of one int", DataValue(ValueMap{{"a", DataValue(1)}}), "\n{\n\ta: 1\n}\n"},
      {"vector", DataValue(someVector()), "\n[\n\t0: 1\n\t1: x\n]\n"},
      {"vector in a map", DataValue(ValueMap{{"v", DataValue(someVector())}}),
       "\n{\n\tv: \n\t[\n\t\t0: 1\n\t\t1: x\n\t]\n}\n"},
      {"int key map", DataValue(someIntKeyMap()), "\n{\n\t3: true\n}\n"},
      {"map in a vector", DataValue(ValueVector{DataValue(someMap())}), "\n[\n\t0: \n\t{\n\t\tk: 2\n\t}\n]\n"},
      {"empty vector", DataValue(ValueVector{}), "\n[\n]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.value.getDescription(), c.expected);
  }
}

}  // namespace
}  // namespace vane

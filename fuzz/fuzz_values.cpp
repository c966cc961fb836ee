// The foundation's value types under numbers from outside: each input is a
// sequence of calls on a few live values (vectors, sizes, rects, matrices,
// 2D transforms, colours, byte buffers, data values) and on the file
// utilities (maps written and read back, search paths and resolution
// orders, lookup dictionaries, relative paths, reads of what is not there),
// physics worlds and their bodies, liveness tokens and their watches.
// Numbers come from a table of chosen ones (NaN, the infinities, huge,
// tiny, negative, zero) or from the input's bytes, so the sanitizers see
// every float-to-int conversion and every size computed from them.
//
// After each call the books are checked where the arithmetic is exact
// enough to say: a matrix times its inverse is the identity when it is
// well conditioned; a transform and its matrix agree on a point; a union
// holds both rects; a colour survives the round trip through floats; a
// copied buffer has the same bytes and a moved-from one none; a container
// value asked for as another container answers the shared empty one; a map
// written to a file reads back the same; search paths and resolution
// orders hold what was set, each once; a body is listed by the one world
// it names and held once by it, also after that world is gone; a watch
// reads dead exactly when its token ended. A broken book aborts.
//
// Input: 4-byte calls (opcode, a, b, c).
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <limits>
#include <string>
#include <vector>

#include "engine/foundation/AffineTransform.h"
#include "engine/foundation/Color.h"
#include "engine/foundation/Data.h"
#include "engine/foundation/DataValue.h"
#include "engine/foundation/EngineUtils.h"
#include "engine/foundation/FileUtils.h"
#include "engine/foundation/LivenessToken.h"
#include "engine/foundation/Mat4.h"
#include "engine/foundation/PhysicsBody.h"
#include "engine/foundation/Rect.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/foundation/Size.h"
#include "engine/foundation/Vec2.h"
#include "engine/foundation/Vec3.h"
#include "engine/foundation/Vec4.h"

namespace {

using namespace vane;

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "fuzz_values: books broken: %s\n", what);
  std::abort();
}

void check(bool ok, const char* what) {
  if (!ok) broken(what);
}

constexpr float kInf = std::numeric_limits<float>::infinity();
const float kChosen[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 2.0f, 3.14159265f, 100.0f, 1e-20f, 1e20f, 3.4e38f,
                         -3.4e38f, kInf, -kInf, std::numeric_limits<float>::quiet_NaN(), 2147483648.0f};

// A number from a byte: the chosen ones, or a small one in steps of a quarter.
float number(uint8_t byte) {
  if (byte & 0x80) return kChosen[byte % (sizeof(kChosen) / sizeof(kChosen[0]))];
  return (static_cast<float>(byte) - 64.0f) / 4.0f;
}

bool finiteAll(std::initializer_list<float> values) {
  for (float v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

bool near(float x, float y, float tolerance) { return std::fabs(x - y) <= tolerance * (1.0f + std::fabs(y)); }

struct World {
  Vec2 vec2[2];
  Vec3 vec3;
  Vec4 vec4;
  Size size;
  Rect rect[2];
  Mat4 mat;
  AffineTransform affine;
  Color4F color4f;
  Data data[2];
  DataValue value[3];
  std::string dir;
  std::vector<std::string> pathsSet;
  // Two worlds and three bodies the fuzzer holds one reference on each.
  std::unique_ptr<PhysicsWorld> worlds[2];
  PhysicsBody* bodies[3] = {};
  LivenessToken tokens[2];
  std::vector<LivenessToken::Watch> watches[2];
  World() = default;
  World(const World&) = delete;
  World& operator=(const World&) = delete;
  ~World() {
    worlds[0].reset();
    worlds[1].reset();
    for (PhysicsBody* body : bodies) {
      if (body) body->release();
    }
  }
};

World* g_world = nullptr;

DataValue makeValue(uint8_t kind, uint8_t b, const DataValue& inner) {
  switch (kind % 10) {
    case 0: return DataValue();
    case 1: return DataValue(static_cast<unsigned char>(b));
    case 2: return DataValue(static_cast<int>(b) - 128);
    case 3: return DataValue(number(b));
    case 4: return DataValue(static_cast<double>(number(b)));
    case 5: return DataValue((b & 1) != 0);
    case 6: return DataValue(std::string(b % 5, static_cast<char>('a' + b % 26)));
    case 7: return DataValue(ValueVector{inner, DataValue(static_cast<int>(b))});
    case 8: {
      ValueMap map;
      map["k" + std::to_string(b % 4)] = inner;
      return DataValue(std::move(map));
    }
    default: {
      ValueMapIntKey map;
      map[static_cast<int>(b) - 128] = inner;
      return (b & 1) ? DataValue(map) : DataValue(std::move(map));
    }
  }
}

// The reading of a value that must not change when it is copied or moved.
std::string reading(const DataValue& v) { return v.getDescription(); }

void matrixCall(World& w, uint8_t a, uint8_t b, uint8_t c) {
  const float x = number(b), y = number(c), z = number(static_cast<uint8_t>(b ^ c));
  switch (a % 12) {
    case 0: Mat4::createTranslation(x, y, z, &w.mat); break;
    case 1: Mat4::createScale(x, y, z, &w.mat); break;
    case 2: Mat4::createRotationX(x, &w.mat); break;
    case 3: Mat4::createRotationY(x, &w.mat); break;
    case 4: Mat4::createRotationZ(x, &w.mat); break;
    case 5: w.mat.scale(x, y, z); break;
    case 6: Mat4::multiply(w.mat, x, &w.mat); break;
    case 7: {
      Mat4 rotation;
      Mat4::createRotationZ(y, &rotation);
      w.mat *= rotation;
      break;
    }
    case 8: w.mat.setIdentity(); check(w.mat.isIdentity(), "identity set is not the identity"); break;
    case 9: {
      const Mat4 rows(x, 0, 0, y, 0, x, 0, z, 0, 0, 1, 0, 0, 0, 0, 1);
      w.mat.multiply(rows);
      break;
    }
    case 10: {
      const Vec4 out = w.mat * Vec4(x, y, z, 1);
      Vec3 point;
      w.mat.transformPoint(Vec3(x, y, z), &point);
      // The fourth row takes no part in the first three.
      if (finiteAll({out.x, point.x})) check(out.x == point.x, "a point and a vector disagree");
      break;
    }
    default: w.mat = Mat4(); break;
  }
  // A well-conditioned matrix times its inverse is the identity.
  const float det = w.mat.determinant();
  bool finite = std::isfinite(det);
  for (float e : w.mat.m) finite = finite && std::isfinite(e) && std::fabs(e) < 1e4f;
  if (finite && std::fabs(det) > 1e-2f) {
    const Mat4 product = w.mat * w.mat.getInversed();
    Mat4 identity;
    for (int i = 0; i < 16; ++i) check(std::fabs(product.m[i] - identity.m[i]) < 1e-2f, "M times its inverse");
    check(!(product != product), "a matrix differs from itself");
  }
  check(w.mat.equals(w.mat) || !finite, "a finite matrix is not equal to itself");
}

void affineCall(World& w, uint8_t a, uint8_t b, uint8_t c) {
  const float x = number(b), y = number(c);
  switch (a % 6) {
    case 0: w.affine = affineTransformTranslate(w.affine, x, y); break;
    case 1: w.affine = affineTransformRotate(w.affine, x); break;
    case 2: w.affine = affineTransformScale(w.affine, x, y); break;
    case 3: w.affine = affineTransformInvert(w.affine); break;
    case 4: w.affine = AffineTransform::IDENTITY; break;
    default: w.affine = affineTransformMake(x, y, number(static_cast<uint8_t>(b + c)), 1, y, x); break;
  }
  const AffineTransform& t = w.affine;
  const Vec2 p = pointApplyAffineTransform(w.vec2[0], t);
  const Mat4 m = affineTransformToMat4(t);
  Vec3 q;
  m.transformPoint(Vec3(w.vec2[0].x, w.vec2[0].y, 0), &q);
  // The point is summed in double, the matrix in float: they agree to the
  // size of the terms, not of a sum that cancels.
  const Vec2 at = w.vec2[0];
  const double spanX = std::fabs(double{t.a} * at.x) + std::fabs(double{t.c} * at.y) + std::fabs(double{t.tx}) + 1;
  const double spanY = std::fabs(double{t.b} * at.x) + std::fabs(double{t.d} * at.y) + std::fabs(double{t.ty}) + 1;
  if (finiteAll({p.x, p.y, q.x, q.y}) && std::isfinite(spanX) && std::isfinite(spanY) && spanX < 1e30 && spanY < 1e30) {
    check(std::fabs(double{p.x} - q.x) <= 1e-5 * spanX && std::fabs(double{p.y} - q.y) <= 1e-5 * spanY,
          "a transform and its matrix move a point apart");
  }
  AffineTransform back;
  affineTransformFromMat4(m, &back);
  if (finiteAll({t.a, t.b, t.c, t.d, t.tx, t.ty})) {
    check(affineTransformEqualToTransform(t, back), "a transform is not the one its matrix holds");
  }
  const Rect box = rectApplyAffineTransform(w.rect[0], t);
  const Size s = sizeApplyAffineTransform(w.size, t);
  if (finiteAll({box.size.width, box.size.height})) check(box.size.width >= 0 && box.size.height >= 0, "a box turned inside out");
  (void)s;
}

void shapeCall(World& w, uint8_t a, uint8_t b, uint8_t c) {
  const float x = number(b), y = number(c);
  Vec2& v = w.vec2[a & 1];
  switch ((a >> 1) % 16) {
    case 0: v.set(x, y); break;
    case 1: v.subtract(Vec2(x, y)); break;
    case 2: v.scale(x); break;
    case 3: v -= Vec2(x, y); break;
    case 4: v *= x; break;
    case 5: v = x * v / (y == 0 ? 1.0f : y); break;
    case 6: {
      Vec2 n = v;
      n.normalize();
      const Vec2 g = v.getNormalized();
      const float len = v.length();
      if (std::isfinite(len) && len > 1e-3f && len < 1e18f) {
        check(near(n.length(), 1.0f, 1e-3f) && near(g.lengthSquared(), 1.0f, 1e-3f), "a normalised vector is not of length one");
      }
      break;
    }
    case 7: {
      const float d1 = w.vec2[0].distance(w.vec2[1]), d2 = w.vec2[1].distance(w.vec2[0]);
      if (std::isfinite(d1)) check(d1 == d2, "distance is not symmetric");
      check(!(v != v) || !finiteAll({v.x, v.y}), "a vector differs from itself");
      (void)v.dot(w.vec2[1 - (a & 1)]);
      break;
    }
    case 8: w.size = Size(v) + Size(x, y); break;
    case 9: w.size = (w.size - Size(x, y)) * 2.0f / 2.0f; break;
    case 10: {
      const Vec2 back(w.size);
      if (finiteAll({back.x, back.y})) check(Size(back) == w.size && !(Size(back) != w.size), "a size lost through a vector");
      break;
    }
    case 11: w.rect[a & 1].setRect(x, y, number(static_cast<uint8_t>(b + 1)), number(static_cast<uint8_t>(c + 1))); break;
    case 12: {
      const Rect& r = w.rect[0];
      const Rect& s = w.rect[1];
      check(r.intersectsRect(s) == s.intersectsRect(r), "intersection is not symmetric");
      const Rect u = r.unionWithRect(s);
      const bool sane = finiteAll({r.origin.x, r.origin.y, r.size.width, r.size.height, s.origin.x, s.origin.y,
                                   s.size.width, s.size.height, u.size.width, u.size.height}) &&
                        r.size.width >= 0 && r.size.height >= 0 && s.size.width >= 0 && s.size.height >= 0;
      if (sane) {
        check(u.containsPoint(Vec2(r.getMidX(), r.getMidY())) && u.containsPoint(Vec2(s.getMidX(), s.getMidY())),
              "a union leaves out a rect's middle");
        check(r == r && !(r != r), "a rect differs from itself");
      }
      break;
    }
    case 13: {
      w.vec3 = Vec3(x, y, x) + Vec3(y, x, y) - (-Vec3(x, x, y)) * 0.5f;
      const Vec3 n = w.vec3.getNormalized();
      const float len = w.vec3.length();
      if (std::isfinite(len) && len > 1e-3f && len < 1e18f) check(near(n.lengthSquared(), 1.0f, 1e-3f), "a normalised Vec3");
      check(w.vec3 == w.vec3 || !finiteAll({w.vec3.x, w.vec3.y, w.vec3.z}), "a Vec3 differs from itself");
      check(!(w.vec3 != w.vec3) || !finiteAll({w.vec3.x, w.vec3.y, w.vec3.z}), "a Vec3 differs from itself");
      check(w.vec3.equals(w.vec3) || !finiteAll({w.vec3.x, w.vec3.y, w.vec3.z}), "a Vec3 is unequal to itself");
      break;
    }
    case 14: {
      w.vec4 = Vec4(x, y, x, y);
      const bool finite = finiteAll({x, y});
      check(w.vec4 == w.vec4 || !finite, "a Vec4 differs from itself");
      check(!(w.vec4 != w.vec4) || !finite, "a Vec4 differs from itself");
      check(w.vec4.equals(w.vec4) || !finite, "a Vec4 is unequal to itself");
      break;
    }
    default: {  // colours: bytes survive the way through floats
      const Color3B c3(b, c, static_cast<uint8_t>(b ^ c));
      const Color4F f(c3, number(a));
      check(Color3B(f) == c3, "a colour lost through floats");
      const Color4B c4(c3, b);
      // Equal to the same channels only when opaque.
      check((c3 == c4) == (b == 255) && (c3 != c4) == (b != 255), "a colour compared with alpha");
      check(Color4B(Color4F(c4)) == c4 && !(Color4B(Color4F(c4)) != c4), "a colour with alpha lost through floats");
      w.color4f = Color4F(x, y, x, y);
      const Color4B clamped(w.color4f);  // any float, even NaN, gives a byte
      check(w.color4f == w.color4f || !finiteAll({x, y}), "a float colour differs from itself");
      check(!(w.color4f != w.color4f) || !finiteAll({x, y}), "a float colour differs from itself");
      (void)clamped;
      (void)Color3B(w.color4f);
      break;
    }
  }
}

void dataCall(World& w, uint8_t a, uint8_t b, uint8_t c) {
  Data& d = w.data[a & 1];
  Data& other = w.data[1 - (a & 1)];
  switch ((a >> 1) % 5) {
    case 0: {
      std::vector<unsigned char> bytes(b, c);
      d.copy(bytes.data(), static_cast<int64_t>(bytes.size()));
      check(d.getSize() == b && (b == 0 || std::memcmp(d.getBytes(), bytes.data(), b) == 0), "copied bytes differ");
      break;
    }
    case 1: {
      const Data copy(d);
      check(copy.getSize() == d.getSize() && (d.isNull() || std::memcmp(copy.getBytes(), d.getBytes(), d.getSize()) == 0),
            "a copied buffer differs");
      check(d.isNull() || copy.getBytes() != d.getBytes(), "a copy shares its bytes");
      break;
    }
    case 2: {
      const int64_t size = d.getSize();
      Data moved(std::move(d));
      check(moved.getSize() == size && d.isNull(), "a moved buffer");
      d = std::move(moved);
      check(d.getSize() == size && moved.isNull(), "a buffer moved back");
      break;
    }
    case 3:
      other = d;
      check(other.getSize() == d.getSize(), "an assigned buffer");
      {
        const Data& self = d;
        d = self;  // assigned to itself keeps its bytes
      }
      check(other.getSize() == d.getSize(), "a buffer assigned to itself");
      break;
    default: d.copy(nullptr, c); check(d.isNull(), "nothing copied is not empty"); break;
  }
}

void valueCall(World& w, uint8_t a, uint8_t b, uint8_t c) {
  DataValue& v = w.value[a % 3];
  switch ((a >> 2) % 6) {
    case 0: v = makeValue(b, c, w.value[(a + 1) % 3]); break;
    case 1: {
      const std::string before = reading(v);
      DataValue copy(v);
      DataValue moved(std::move(copy));
      check(reading(moved) == before && copy.isNull(), "a value changed in a copy and a move");
      break;
    }
    case 2: {
      // A container asked for as another answers the shared empty one.
      const DataValue& cv = v;
      const bool isVector = v.getType() == DataValue::Type::VECTOR;
      const bool isIntMap = v.getType() == DataValue::Type::INT_KEY_MAP;
      check(isVector || cv.asValueVector().empty(), "a non-vector answered a vector");
      check(isIntMap || cv.asIntKeyMap().empty(), "a non-map answered an int-key map");
      if (isVector) v.asValueVector().push_back(DataValue(static_cast<int>(c)));
      if (isIntMap) v.asIntKeyMap()[c] = DataValue(static_cast<int>(b));
      break;
    }
    case 3: {
      check(std::strlen(DataValue::typeName(v.getType())) > 0, "a type without a name");
      (void)v.asInt();
      (void)v.asFloat();
      (void)v.asDouble();
      (void)v.asBool();
      (void)v.asString();
      break;
    }
    case 4: v.reset(static_cast<DataValue::Type>(b % 10)); check(v.getType() == static_cast<DataValue::Type>(b % 10), "reset"); break;
    default: v.clear(); check(v.isNull(), "a cleared value holds something"); break;
  }
}

bool sameMap(const ValueMap& x, const ValueMap& y) {
  if (x.size() != y.size()) return false;
  for (const auto& e : x) {
    auto it = y.find(e.first);
    if (it == y.end() || it->second.asString() != e.second.asString()) return false;
  }
  return true;
}

void fileCall(World& w, uint8_t a, uint8_t b, uint8_t c) {
  FileUtils* files = FileUtils::getInstance();
  const std::string path = w.dir + "/map" + std::to_string(b % 3) + ".plist";
  switch (a % 10) {
    case 0: {  // a map of plain values written and read back
      ValueMap map;
      for (int i = 0; i < c % 5; ++i) map["key" + std::to_string(i)] = DataValue(static_cast<int>(b) * i);
      if (c & 0x80) map["text"] = DataValue(std::string("a<b>&c"));
      check(files->writeToFile(map, path), "a map could not be written");
      check(files->isFileExist(path), "a written file does not exist");
      check(sameMap(files->getValueMapFromFile(path), map), "a map read back differs");
      break;
    }
    case 1: {  // a vector from a file that holds a map, or from none
      const ValueVector v = files->getValueVectorFromFile(path);
      (void)v;
      check(files->getValueMapFromFile(w.dir + "/absent.plist").empty(), "an absent file read as a map");
      break;
    }
    case 2: {
      std::vector<std::string> paths;
      for (int i = 0; i < b % 4; ++i) paths.push_back(i == 0 ? w.dir : w.dir + "/sub" + std::to_string(i + c % 2));
      files->setSearchPaths(paths);
      w.pathsSet = files->getSearchPaths();
      for (size_t i = 0; i < w.pathsSet.size(); ++i) {
        for (size_t j = i + 1; j < w.pathsSet.size(); ++j) check(w.pathsSet[i] != w.pathsSet[j], "a search path listed twice");
      }
      break;
    }
    case 3: files->addSearchPath(c & 1 ? w.dir : w.dir + "/extra", b & 1); break;
    case 4: {
      files->setSearchResolutionsOrder({"hd", b & 1 ? "sd" : ""});
      files->addSearchResolutionsOrder(c & 1 ? "hd" : "ld", c & 2);
      const auto& order = files->getSearchResolutionsOrder();
      check(!order.empty(), "the resolution order lost everything");
      break;
    }
    case 5: {
      ValueMap lookup;
      if (b & 1) lookup["alias.plist"] = DataValue(std::string("map0.plist"));
      files->setFilenameLookupDictionary(lookup);
      const std::string full = files->fullPathForFilename("alias.plist");
      (void)full;
      break;
    }
    case 6: files->loadFilenameLookupDictionaryFromFile(path); break;
    case 7: {
      ssize_t size = -1;
      unsigned char* bytes = files->getFileData(b & 1 ? path : w.dir + "/absent", "rb", &size);
      check((bytes == nullptr) == (size <= 0) || (bytes && size == 0), "bytes and size disagree");
      std::free(bytes);
      ssize_t zipped = -1;
      unsigned char* entry = files->getFileDataFromZip(path, "entry", &zipped);  // not a zip
      check(entry == nullptr, "a plain file read as a zip");
      break;
    }
    case 8: {
      const std::string rel = files->fullPathFromRelativeFile(c & 1 ? "x.png" : "/abs.png", path);
      check(!rel.empty(), "a relative path resolved to nothing");
      files->setGlobalFlag(b & 1);
      check(files->getGlobalFlag() == static_cast<bool>(b & 1), "the global flag");
      break;
    }
    default: files->purgeCachedEntries(); break;
  }
}

// A body is listed by exactly the world it names, and held once by it.
void checkBodies(const World& w) {
  for (PhysicsBody* body : w.bodies) {
    if (!body) continue;
    int listed = 0;
    for (const auto& world : w.worlds) {
      if (!world) continue;
      const auto& list = world->getBodies();
      const auto n = std::count(list.begin(), list.end(), body);
      check(n <= 1, "a body listed twice");
      if (n) {
        ++listed;
        check(body->getWorld() == world.get(), "a body names another world than the one listing it");
      }
    }
    check(listed == (body->getWorld() ? 1 : 0), "a body names a world that does not list it");
    const unsigned pooled = ReleasePoolStack::getInstance()->isObjectInPools(body) ? 1 : 0;
    check(body->getReferenceCount() == 1u + pooled + static_cast<unsigned>(listed), "a body held a wrong number of times");
  }
}

void lifetimeCall(World& w, uint8_t a, uint8_t b, uint8_t c) {
  std::unique_ptr<PhysicsWorld>& world = w.worlds[b & 1];
  PhysicsBody*& body = w.bodies[c % 3];
  switch (a % 8) {
    case 0:
      if (!world) world.reset(new PhysicsWorld());
      break;
    case 1: world.reset(); break;  // its bodies are let go of and told
    case 2:
      if (!body) {
        body = PhysicsBody::create();
        body->retain();
      }
      break;
    case 3:
      if (world) world->addBody(body);
      break;
    case 4:
      if (world && body) world->removeBody(body);
      break;
    case 5:
      if (body) body->removeFromWorld();
      break;
    case 6: {  // tokens: a copy is another object, an end reaches every watch
      LivenessToken& token = w.tokens[b & 1];
      if (c & 1) {
        w.watches[b & 1].push_back(token.watch());
      } else if (c & 2) {
        token.end();
      } else {
        LivenessToken copy(token);
        check(!copy.ended(), "a copy of a token starts ended");
        copy = w.tokens[1 - (b & 1)];
        check(!copy.ended(), "an assigned token took another's end");
      }
      for (int i = 0; i < 2; ++i) {
        for (const auto& watch : w.watches[i]) check(watch.alive() != w.tokens[i].ended(), "a watch disagrees with its token");
      }
      break;
    }
    default: {
      // Up to the ends of int, negatives too.
      const int64_t wide = (b & 0x80) ? int64_t{static_cast<int8_t>(c)} * (int64_t{1} << (b % 32)) : (b << 8 | c);
      const int value = static_cast<int>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, wide)));
      const unsigned p = nextPowerOfTwo(value);
      if (value < 1) {
        check(p == 0, "a power of two for nothing");
      } else {
        check((p & (p - 1)) == 0 && p >= static_cast<unsigned>(value) && p / 2 < static_cast<unsigned>(value),
              "not the next power of two");
      }
      break;
    }
  }
  checkBodies(w);
}

void reset(World& w) {
  const std::string dir = w.dir;
  w.~World();
  new (&w) World();
  w.dir = dir;
  FileUtils* files = FileUtils::getInstance();
  files->setSearchPaths({});
  files->setSearchResolutionsOrder({});
  files->setFilenameLookupDictionary(ValueMap());
  files->setGlobalFlag(false);
  files->purgeCachedEntries();
  ReleasePoolStack::getInstance()->getCurrentPool()->clear();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char dir[] = "/tmp/vane-fuzz-values-XXXXXX";
  if (!mkdtemp(dir)) std::abort();
  setenv("XDG_DATA_HOME", dir, 1);
  g_world = new World();
  g_world->dir = dir;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  World& w = *g_world;
  reset(w);
  for (size_t at = 0; at + 4 <= size; at += 4) {
    const uint8_t op = data[at], a = data[at + 1], b = data[at + 2], c = data[at + 3];
    switch (op % 7) {
      case 0: matrixCall(w, a, b, c); break;
      case 1: affineCall(w, a, b, c); break;
      case 2: shapeCall(w, a, b, c); break;
      case 3: dataCall(w, a, b, c); break;
      case 4: valueCall(w, a, b, c); break;
      case 5: fileCall(w, a, b, c); break;
      default: lifetimeCall(w, a, b, c); break;
    }
  }
  return 0;
}

/*
 * Checks the file service's path search, its cache of resolved names, and its readers for files,
 * property lists and zip members, all against a scratch folder. The fixture points the resource
 * root and the data home at folders inside a ScratchDir through scoped environment variables. It
 * then destroys and re-creates the singleton, so each test starts with fresh search lists and an
 * empty cache. Tests write files with put, query the service, and often unlink a file or purge the
 * cache between queries to see which candidate wins. The zip fixture builds a small archive in
 * each SetUp and then damages chosen bytes of it.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "engine/foundation/FileUtils.h"
#include "engine/platform/host/PlistIO.h"
#include "support/ScratchDir.h"

namespace vane {
namespace {

using test::ScopedEnv;
using test::ScratchDir;

// A file service over a resource folder of the test's own.
class FileUtilsTest : public ::testing::Test {
 protected:
  // The environment is set before destroyInstance and getInstance, so the instance made next is
  // built while both variables are in force; the first test checks this by comparing its resource
  // root with root. root keeps a trailing '/' because the service reports every search path with
  // one.
  void SetUp() override {
    root = dir.mkdir("res") + "/";
    resourcesEnv = std::make_unique<ScopedEnv>("DOTVANE_RESOURCES", root.c_str());
    dataEnv = std::make_unique<ScopedEnv>("XDG_DATA_HOME", dir.at("data").c_str());
    FileUtils::destroyInstance();
    fu = FileUtils::getInstance();
    ASSERT_NE(fu, nullptr);
  }
  void TearDown() override { FileUtils::destroyInstance(); }

  // Writes under the resource folder and returns the full path ScratchDir gives back, which tests
  // unlink later or compare with a lookup.
  std::string put(const std::string& relative, const std::string& contents = "x") {
    return dir.write("res/" + relative, contents);
  }

  ScratchDir dir;
  std::string root;
  // Held by pointer so they can be made in SetUp, after the scratch folders exist; they restore
  // the environment when the fixture is destroyed.
  std::unique_ptr<ScopedEnv> resourcesEnv;
  std::unique_ptr<ScopedEnv> dataEnv;
  // Points into the singleton; TearDown destroys that instance, so the pointer is only used
  // between SetUp and TearDown.
  FileUtils* fu = nullptr;
};

TEST_F(FileUtilsTest, StartsWithTheResourceRootAndTheEmptyResolution) {
  EXPECT_EQ(fu->getDefaultResourceRootPath(), root);
  EXPECT_EQ(fu->getSearchPaths(), std::vector<std::string>{root});
  EXPECT_EQ(fu->getSearchResolutionsOrder(), std::vector<std::string>{""});
  // With XDG_DATA_HOME at dir/data, the writable path is that folder followed by dotvane/.
  EXPECT_EQ(fu->getWritablePath(), dir.at("data") + "/dotvane/");
}

TEST_F(FileUtilsTest, SearchListsGetSlashesAndTheirDefaults) {
  // Relative entries go under the root, every entry gains a trailing slash, and an empty entry
  // stands for the root itself. setSearchPaths appends the root when the list lacks it, so {"res"}
  // becomes res/ followed by the root.
  fu->setSearchPaths({"res", "/abs/path", ""});
  EXPECT_EQ(fu->getSearchPaths(), (std::vector<std::string>{root + "res/", "/abs/path/", root}));
  fu->setSearchPaths({"res"});
  EXPECT_EQ(fu->getSearchPaths(), (std::vector<std::string>{root + "res/", root}));
  // With true the entry goes in front; without it, the entry goes at the end, after the root.
  fu->addSearchPath("front", true);
  fu->addSearchPath("/back/");
  EXPECT_EQ(fu->getSearchPaths(), (std::vector<std::string>{root + "front/", root + "res/", root, "/back/"}));

  // Resolutions follow the same rules, with "" in the role of the root: a missing "" is appended,
  // and a named resolution gains a slash.
  fu->setSearchResolutionsOrder({"hd", ""});
  EXPECT_EQ(fu->getSearchResolutionsOrder(), (std::vector<std::string>{"hd/", ""}));
  fu->setSearchResolutionsOrder({"hd"});
  EXPECT_EQ(fu->getSearchResolutionsOrder(), (std::vector<std::string>{"hd/", ""}));
  fu->addSearchResolutionsOrder("sd/", true);
  EXPECT_EQ(fu->getSearchResolutionsOrder(), (std::vector<std::string>{"sd/", "hd/", ""}));
}

// Search paths are the outer loop and resolutions the inner one: each path is tried with hd/ first
// and then bare, and the root comes after every listed path. Deleting the current winner before
// each query shows that the next candidate in this order is found.
TEST_F(FileUtilsTest, SearchPathsOuterResolutionsInner) {
  // Candidates for a/b.png, in the order they are tried.
  const std::vector<std::string> order = {"effect/a/hd/b.png", "effect/a/b.png", "font/a/hd/b.png",
                                          "font/a/b.png",      "a/hd/b.png",     "a/b.png"};
  fu->setSearchPaths({"effect", "font"});
  fu->setSearchResolutionsOrder({"hd"});
  // Remove candidates from the front one by one; the next is found each time.
  std::vector<std::string> made;
  for (const std::string& candidate : order) made.push_back(put(candidate));
  for (size_t i = 0; i < order.size(); ++i) {
    SCOPED_TRACE(order[i]);
    // Without the purge, the cached answer from the previous round would name the file just
    // deleted.
    fu->purgeCachedEntries();
    EXPECT_EQ(fu->fullPathForFilename("a/b.png"), root + order[i]);
    unlink(made[i].c_str());
  }
  fu->purgeCachedEntries();
  EXPECT_EQ(fu->fullPathForFilename("a/b.png"), "a/b.png") << "a name found nowhere comes back unchanged";
}

// Empty and absolute names come straight back without a search. A miss is not stored, so a file
// created after the miss is found by the next lookup, and that hit is cached under the relative
// name that was asked for.
TEST_F(FileUtilsTest, NamesWithoutSearchOrCache) {
  EXPECT_EQ(fu->fullPathForFilename(""), "");
  EXPECT_EQ(fu->fullPathForFilename("/no/such/file.png"), "/no/such/file.png");
  EXPECT_EQ(fu->fullPathForFilename("late.png"), "late.png");
  EXPECT_TRUE(fu->getFullPathCache().empty()) << "misses and absolute names are not cached";
  put("late.png");
  EXPECT_EQ(fu->fullPathForFilename("late.png"), root + "late.png") << "a miss is searched again";
  EXPECT_EQ(fu->getFullPathCache().at("late.png"), root + "late.png");
}

// Reaches the protected join of a folder and a file name, as the platform's
// file service answers it.
struct JoinPeek : FileUtils {
  // Names the protected member through the derived class, which yields a pointer to FileUtils'
  // member, then applies it to a plain FileUtils. Calling it directly on files would not compile,
  // since files is not a JoinPeek. The member is applied through a const pointer.
  static std::string join(const FileUtils* files, const std::string& directory, const std::string& filename) {
    return (files->*(&JoinPeek::getFullPathForDirectoryAndFilename))(directory, filename);
  }
};

// A folder without its closing '/' is still a folder: the join puts the
// separator in rather than gluing the names together.
TEST_F(FileUtilsTest, FolderAndFileNameJoinWithOneSeparator) {
  // A relative folder is read against the resource root, as the "sub" cases show, and a folder
  // that does not exist gives an empty string rather than a joined name.
  const std::string file = put("sub/a.png");
  put("suba.png");  // what a join without the separator would find
  const struct {
    std::string directory;
    std::string expected;
  } cases[] = {
      {root + "sub/", file},
      {root + "sub", file},
      {"sub/", file},
      {"sub", file},
      {root + "none", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.directory);
    EXPECT_EQ(JoinPeek::join(fu, c.directory, "a.png"), c.expected);
  }
}

// Adding a search path or resolution keeps cached answers, while setting either list drops them.
// After setSearchPaths({}) no purge is called, yet x.png is searched again and found under hd/.
// Clearing the resolutions then leaves only the root copy.
TEST_F(FileUtilsTest, CacheSurvivesAddingSearchPathsButNotSettingThem) {
  put("x.png");
  put("front/x.png");
  put("hd/x.png");
  EXPECT_EQ(fu->fullPathForFilename("x.png"), root + "x.png");
  fu->addSearchResolutionsOrder("hd", true);
  fu->addSearchPath("front", true);
  EXPECT_EQ(fu->fullPathForFilename("x.png"), root + "x.png") << "the cached answer is kept";
  fu->purgeCachedEntries();
  EXPECT_EQ(fu->fullPathForFilename("x.png"), root + "front/x.png");
  fu->setSearchPaths({});
  EXPECT_EQ(fu->fullPathForFilename("x.png"), root + "hd/x.png");
  fu->setSearchResolutionsOrder({});
  EXPECT_EQ(fu->fullPathForFilename("x.png"), root + "x.png");
}

// A directory named like a file is refused by every reader: existence, lookup, Data, text and raw
// bytes. The raw reader sets size to 0 instead of leaving -1.
TEST_F(FileUtilsTest, FoldersAreNotFiles) {
  dir.mkdir("res/folder.png");
  EXPECT_FALSE(fu->isFileExist("folder.png"));
  EXPECT_FALSE(fu->isFileExist(root + "folder.png"));
  EXPECT_EQ(fu->fullPathForFilename("folder.png"), "folder.png");
  EXPECT_TRUE(fu->getDataFromFile(root + "folder.png").isNull());
  EXPECT_EQ(fu->getStringFromFile(root + "folder.png"), "");
  ssize_t size = -1;
  EXPECT_EQ(fu->getFileData(root + "folder.png", "rb", &size), nullptr);
  EXPECT_EQ(size, 0);
}

// isFileExist on a relative name goes through the lookup and leaves an entry in the full-path
// cache; an absolute name and an empty name need no search.
TEST_F(FileUtilsTest, ExistenceIsCachedLikeLookups) {
  const std::string full = put("sub/here.txt");
  EXPECT_TRUE(fu->isFileExist("sub/here.txt"));
  EXPECT_EQ(fu->getFullPathCache().count("sub/here.txt"), 1u);
  EXPECT_TRUE(fu->isFileExist(full));
  EXPECT_FALSE(fu->isFileExist("sub/gone.txt"));
  EXPECT_FALSE(fu->isFileExist(""));
}

// Relative names are searched only along the search paths, so a file sitting in the current
// working folder is found by no reader. Every result is gathered before chdir(previous) and
// checked only afterwards, so a failing expectation cannot leave later tests running in cwd.
TEST_F(FileUtilsTest, MissingResourcesAreNeverReadFromTheWorkingFolder) {
  const std::string stray = dir.write("cwd/stray.txt", "from the working folder");
  const std::string strayList = dir.write("cwd/stray.plist", "<plist><dict><key>k</key><true/></dict></plist>");
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
  ASSERT_EQ(chdir(dir.at("cwd").c_str()), 0);
  EXPECT_FALSE(fu->isFileExist("stray.txt"));
  const std::string text = fu->getStringFromFile("stray.txt");
  const bool dataNull = fu->getDataFromFile("stray.txt").isNull();
  ssize_t size = -1;
  unsigned char* bytes = fu->getFileData("stray.txt", "rb", &size);
  const size_t mapSize = fu->getValueMapFromFile("stray.plist").size();
  ASSERT_EQ(chdir(previous), 0);
  EXPECT_EQ(text, "");
  EXPECT_TRUE(dataNull);
  EXPECT_EQ(bytes, nullptr);
  // free does nothing on nullptr; it only matters when the expectation above fails and a buffer
  // was returned.
  std::free(bytes);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(mapSize, 0u);
}

TEST_F(FileUtilsTest, TextStopsAtTheFirstZeroBytesDoNot) {
  // The length is given because the const char* constructor would stop at the zero byte and write
  // only "ab".
  put("zero.bin", std::string("ab\0cd", 5));
  put("empty.txt", "");
  EXPECT_EQ(fu->getStringFromFile("zero.bin"), "ab");
  Data data = fu->getDataFromFile("zero.bin");
  ASSERT_EQ(data.getSize(), 5);
  EXPECT_EQ(std::memcmp(data.getBytes(), "ab\0cd", 5), 0);
  ssize_t size = 0;
  unsigned char* bytes = fu->getFileData("zero.bin", "rb", &size);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(size, 5);
  std::free(bytes);

  // An empty file gives an empty string and a null Data, the same as an empty name.
  EXPECT_EQ(fu->getStringFromFile("empty.txt"), "");
  EXPECT_TRUE(fu->getDataFromFile("empty.txt").isNull());
  EXPECT_TRUE(fu->getDataFromFile("").isNull());
}

// With A.png mapped to B.png, a lookup of A.png returns B.png's full path and caches it under
// A.png. fullPathFromRelativeFile also renames, then places the new name in the given file's
// folder. With no mapping and no folder, C.png comes back unchanged.
TEST_F(FileUtilsTest, LookupDictionaryRenamesAndCachesUnderTheRequestedName) {
  const std::string target = put("B.png");
  put("lookup.plist", R"(<plist><dict>
      <key>metadata</key><dict><key>version</key><integer>1</integer></dict>
      <key>filenames</key><dict><key>A.png</key><string>B.png</string></dict>
    </dict></plist>)");
  fu->loadFilenameLookupDictionaryFromFile("lookup.plist");
  EXPECT_EQ(fu->fullPathForFilename("A.png"), target);
  EXPECT_EQ(fu->getFullPathCache().at("A.png"), target);
  EXPECT_EQ(fu->fullPathFromRelativeFile("A.png", "/some/where/sheet.plist"), "/some/where/B.png");
  EXPECT_EQ(fu->fullPathFromRelativeFile("C.png", "sheet.plist"), "C.png");
}

// A dictionary is taken only when metadata is a dictionary whose version converts to 1 and
// filenames is a dictionary. Each case breaks one of these conditions and must leave the lookup
// empty, so A.png is not renamed.
TEST_F(FileUtilsTest, LookupDictionariesOfTheWrongShapeAreIgnored) {
  put("B.png");
  const char* meta = "<key>metadata</key><dict><key>version</key><integer>1</integer></dict>";
  const char* names = "<key>filenames</key><dict><key>A.png</key><string>B.png</string></dict>";
  const std::string cases[] = {
      std::string("<key>metadata</key><dict><key>version</key><integer>2</integer></dict>") + names,
      std::string("<key>metadata</key><dict/>") + names,
      std::string("<key>metadata</key><string>version 1</string>") + names,
      std::string(names),
      std::string(meta) + "<key>filenames</key><array><string>B.png</string></array>",
      std::string(meta),
  };
  for (const std::string& body : cases) {
    SCOPED_TRACE(body);
    put("lookup.plist", "<plist><dict>" + body + "</dict></plist>");
    fu->loadFilenameLookupDictionaryFromFile("lookup.plist");
    EXPECT_TRUE(fu->getFilenameLookupDictionary().empty());
    EXPECT_EQ(fu->fullPathForFilename("A.png"), "A.png");
  }
  // A version written as text converts like any other value.
  put("lookup.plist", std::string("<plist><dict><key>metadata</key><dict><key>version</key>"
                                  "<string>1</string></dict>") + names + "</dict></plist>");
  fu->loadFilenameLookupDictionaryFromFile("lookup.plist");
  EXPECT_EQ(fu->fullPathForFilename("A.png"), root + "B.png");
}

// Property lists are found along the search paths like any other file. Asking for the wrong
// top-level kind, or for a missing file, gives an empty container.
TEST_F(FileUtilsTest, PropertyListsThroughTheSearchPaths) {
  put("lists/d.plist", "<plist><dict><key>n</key><integer>3</integer></dict></plist>");
  put("lists/a.plist", "<plist><array><string>s</string></array></plist>");
  fu->addSearchPath("lists");
  EXPECT_EQ(fu->getValueMapFromFile("d.plist").at("n").asInt(), 3);
  EXPECT_EQ(fu->getValueVectorFromFile("a.plist").at(0).asString(), "s");
  EXPECT_TRUE(fu->getValueMapFromFile("a.plist").empty());
  EXPECT_TRUE(fu->getValueVectorFromFile("d.plist").empty());
  EXPECT_TRUE(fu->getValueMapFromFile("missing.plist").empty());
}

// The round trip keeps both int and string values. writeToFile returns false for a path whose
// folders do not exist and for a path that names a folder.
TEST_F(FileUtilsTest, WriteToFileReportsWhatHappened) {
  ValueMap map;
  map["level"] = DataValue(4);
  map["name"] = DataValue("dot");
  const std::string path = fu->getWritablePath() + "state.plist";
  ASSERT_TRUE(fu->writeToFile(map, path));
  ValueMap back = fu->getValueMapFromFile(path);
  EXPECT_EQ(back.at("level").asInt(), 4);
  EXPECT_EQ(back.at("name").asString(), "dot");
  EXPECT_FALSE(fu->writeToFile(map, fu->getWritablePath() + "no/such/folder/state.plist"));
  EXPECT_FALSE(fu->writeToFile(map, fu->getWritablePath()));
}

// The flag starts true, and the test sets it back to true at the end.
TEST_F(FileUtilsTest, GlobalFlagIsStored) {
  EXPECT_TRUE(fu->getGlobalFlag());
  fu->setGlobalFlag(false);
  EXPECT_FALSE(fu->getGlobalFlag());
  fu->setGlobalFlag(true);
}

// Zip archives made on the spot, then damaged in chosen places.
class FileUtilsZipTest : public FileUtilsTest {
 protected:
  // Stored without compression, so these bytes appear unchanged in the archive, where the damage
  // tests can find and flip them.
  static constexpr const char* kStored = "stored member payload, kept as it is";

  // pack.zip sits outside the resource root. It holds one stored member, one deflated member of
  // 5000 bytes in a subfolder, and one empty member.
  void SetUp() override {
    FileUtilsTest::SetUp();
    zipPath = dir.at("pack.zip");
    zipFile zf = zipOpen64(zipPath.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zf, nullptr);
    addMember(zf, "Stored.bin", kStored, 0);
    addMember(zf, "dir/deflated.txt", std::string(5000, 'z'), Z_DEFLATED);
    addMember(zf, "empty", "", Z_DEFLATED);
    ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
  }

  // Method 0 is stored, so the level passed is 0; Z_DEFLATED uses the default level. An ASSERT
  // here returns only from this helper, not from SetUp.
  static void addMember(zipFile zf, const char* name, const std::string& contents, int method) {
    zip_fileinfo info{};
    ASSERT_EQ(zipOpenNewFileInZip(zf, name, &info, nullptr, 0, nullptr, 0, nullptr, method,
                                  method ? Z_DEFAULT_COMPRESSION : 0),
              ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(zf, contents.data(), static_cast<unsigned>(contents.size())), ZIP_OK);
    ASSERT_EQ(zipCloseFileInZip(zf), ZIP_OK);
  }

  std::string archive() const { return test::slurp(zipPath); }
  // Truncates the file, so the archive is exactly the given bytes afterwards.
  void rewrite(const std::string& bytes) const {
    std::ofstream out(zipPath, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // Sets the uncompressed size of the first member in its local header
  // and/or its central directory entry.
  void declareSize(uint32_t size, bool local, bool central) const {
    // find returns the first header of each kind, which belongs to Stored.bin, the first member
    // written. The size is written low byte first.
    std::string bytes = archive();
    auto patch = [&](const char* signature, size_t offset) {
      const size_t at = bytes.find(std::string(signature, 4));
      ASSERT_NE(at, std::string::npos);
      for (int i = 0; i < 4; ++i) bytes[at + offset + i] = static_cast<char>((size >> (8 * i)) & 0xff);
    };
    if (local) patch("PK\x03\x04", 22);
    if (central) patch("PK\x01\x02", 24);
    rewrite(bytes);
  }

  // Sets size to -1 first, so a test can see that the reader wrote it. A null result becomes
  // "<null>", which no member's contents equal, so a failure cannot pass for an empty member.
  std::string read(const std::string& member, ssize_t* size) {
    *size = -1;
    unsigned char* bytes = fu->getFileDataFromZip(zipPath, member, size);
    std::string out = bytes ? std::string(reinterpret_cast<char*>(bytes), static_cast<size_t>(*size)) : "<null>";
    std::free(bytes);
    return out;
  }

  std::string zipPath;
};

TEST_F(FileUtilsZipTest, MembersReadWhole) {
  ssize_t size = 0;
  EXPECT_EQ(read("Stored.bin", &size), kStored);
  EXPECT_EQ(size, static_cast<ssize_t>(std::strlen(kStored)));
  EXPECT_EQ(read("dir/deflated.txt", &size), std::string(5000, 'z'));
  EXPECT_EQ(read("empty", &size), "");
  EXPECT_EQ(size, 0);
}

// Member names must match exactly, so stored.bin does not find Stored.bin. An empty archive path,
// a missing archive and a text file named .zip all give null.
TEST_F(FileUtilsZipTest, MissingArchivesAndMembersGiveNothing) {
  ssize_t size = -1;
  EXPECT_EQ(read("stored.bin", &size), "<null>") << "member names are compared case-sensitively";
  EXPECT_EQ(size, 0);
  EXPECT_EQ(read("nothing", &size), "<null>");
  EXPECT_EQ(fu->getFileDataFromZip("", "Stored.bin", &size), nullptr);
  EXPECT_EQ(fu->getFileDataFromZip(dir.at("missing.zip"), "Stored.bin", &size), nullptr);
  put("not-a-zip.zip", "plain text");
  EXPECT_EQ(fu->getFileDataFromZip(root + "not-a-zip.zip", "Stored.bin", &size), nullptr);
}

// Flipping bit 0x20 of the fourth payload byte changes one letter's case and keeps the length the
// same, so only the checksum can reject the member.
TEST_F(FileUtilsZipTest, CorruptedBytesFailTheChecksum) {
  std::string bytes = archive();
  const size_t at = bytes.find(kStored);
  ASSERT_NE(at, std::string::npos);
  bytes[at + 3] ^= 0x20;
  rewrite(bytes);
  ssize_t size = -1;
  EXPECT_EQ(read("Stored.bin", &size), "<null>");
  EXPECT_EQ(size, 0);
}

TEST_F(FileUtilsZipTest, ShortMembersFail) {
  // Both headers claim 100 bytes more than were stored, so the reader runs out of member data
  // before reaching the declared size and must give nothing rather than a short buffer.
  declareSize(static_cast<uint32_t>(std::strlen(kStored) + 100), true, true);
  ssize_t size = -1;
  EXPECT_EQ(read("Stored.bin", &size), "<null>");
  EXPECT_EQ(size, 0);
}

TEST_F(FileUtilsZipTest, OversizedDeclarationsAreRefused) {
  // 0xFFFFFFF0 is 16 bytes short of 4 GiB; a declaration that large must give null and size 0.
  declareSize(0xFFFFFFF0u, true, true);
  ssize_t size = -1;
  EXPECT_EQ(read("Stored.bin", &size), "<null>");
  EXPECT_EQ(size, 0);
}

}  // namespace
}  // namespace vane

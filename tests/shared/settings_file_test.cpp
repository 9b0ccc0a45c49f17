// The "Korvel.db" layout: header, field definitions, body sections, records,
// error texts, and the save through a temporary file.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <regex>

#include "platform/errors.h"
#include "platform/settings_file.h"
#include "settings_content.h"
#include "work_folder.h"

using namespace korvel;
using namespace korvel::test;

namespace {

// The POSMessage text of the default record.
const std::string kTemplate = "<EmpName>, it's time to drop some CASH from Tray #<TrayNo>";

// Numbers the five fields from the counter's starting value and adds one record. Its values, in
// field order, are ServerFetchInterval, POSFetchInterval, RedAlert, POSMessage and UseZB.
SettingsTableData defaultTable()
{
    SettingsTableData t;
    t.fields = makeSettingsFields(t.objectCounter);
    t.records.push_back({600, 600, 95, kTemplate, false});
    return t;
}

// Reads width bytes as a little-endian unsigned number. For example the bytes 01 00 give 1.
// string::at throws out_of_range past the end.
uint64_t le(const std::string& s, size_t at, int width)
{
    uint64_t v = 0;
    for (int i = 0; i < width; ++i) v |= static_cast<uint64_t>(static_cast<uint8_t>(s.at(at + i))) << (8 * i);
    return v;
}
// Assembles the eight bytes little-endian, then copies the bits into a double; memcpy avoids an
// aliasing cast.
double f64(const std::string& s, size_t at)
{
    uint64_t bits = le(s, at, 8);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

// Offsets of the default file: header 43, name 12, counter 8, body.
constexpr size_t kFields = 43 + 12 + 8 + 4;           // after the sequence count
// 67 + 4 + 123 + 8 = 202. The 123 bytes are the five field entries, each 1 + name + 12 bytes: 58
// name bytes + 5 × 13 = 123.
constexpr size_t kPageStore = kFields + 4 + 123 + 8;  // field entries, constraints, indexes
// 202 + 28 = 230: the page store holds widths 4, 4, 4, 2, 2, 4, 4, 4.
constexpr size_t kSlots = kPageStore + 28;
// 230 + 4 + 1 + 4 + 4 + 125 = 368. The record that follows is 4112 bytes: a 1-byte null mask,
// three 4-byte integers, 4097 text bytes with the terminator, and a 2-byte Boolean. The file is
// 4480 bytes.
constexpr size_t kRecord = kSlots + 4 + 1 + 4 + 4 + 125;

}  // namespace

TEST(SettingsLayout, HeaderAndNameAndCounter)
{
    SettingsTableData t = defaultTable();
    // The last argument shows up in the header as 0x100000 at offset 36. Compression and level are
    // both 0.
    const std::string b = encodeSettingsFile(t, 0, 0, 1048576);

    EXPECT_EQ(b.substr(0, 4), "ACS1");
    EXPECT_EQ(f64(b, 4), 3.7);
    // The 8-byte record count: 1 here, and 0 in EmptyTableEndsAfterPageStore.
    EXPECT_EQ(le(b, 12, 8), 1u);
    EXPECT_EQ(le(b, 36, 4), 0x100000u);
    EXPECT_EQ(le(b, 40, 1), 0u);  // no compression
    EXPECT_EQ(le(b, 41, 1), 1u);  // level 0 stored as 1
    EXPECT_EQ(le(b, 42, 1), 12u);
    EXPECT_EQ(b.substr(43, 12), "KorvelConfig");
    EXPECT_EQ(le(b, 55, 8), 5u);  // the counter after numbering five fields
    EXPECT_EQ(le(b, 63, 4), 0u);  // no number sequences
    EXPECT_EQ(le(b, kFields, 4), 5u);
    // 368 + 4112 = 4480: the default file ends right after its only record.
    EXPECT_EQ(b.size(), kRecord + 4112);
}

TEST(SettingsLayout, FieldDefinitions)
{
    const std::string b = encodeSettingsFile(defaultTable(), 0, 0, 1048576);
    // Each entry is a length byte, the name, a 4-byte object number, a storage type byte, a
    // declared type byte, a 4-byte size, a 0 byte and a 255 byte.
    struct Entry {
        const char* name;
        uint8_t storage, declared;
        uint32_t size;
    };
    const Entry expected[] = {
        {"ServerFetchInterval", 7, 7, 0}, {"POSFetchInterval", 7, 7, 0}, {"RedAlert", 7, 7, 0},
        {"POSMessage", 3, 2, 4096},       {"UseZB", 21, 23, 0},
    };
    size_t at = kFields + 4;
    int number = 1;
    for (const Entry& e : expected) {
        SCOPED_TRACE(e.name);
        size_t len = le(b, at, 1);
        EXPECT_EQ(len, std::strlen(e.name));
        EXPECT_EQ(b.substr(at + 1, len), e.name);
        at += 1 + len;
        EXPECT_EQ(le(b, at, 4), static_cast<uint64_t>(number++));  // object number
        EXPECT_EQ(le(b, at + 4, 1), e.storage);
        EXPECT_EQ(le(b, at + 5, 1), e.declared);
        EXPECT_EQ(le(b, at + 6, 4), e.size);
        // The two closing bytes are the same for every field.
        EXPECT_EQ(le(b, at + 10, 1), 0u);
        EXPECT_EQ(le(b, at + 11, 1), 255u);
        at += 12;
    }
    // The walk ends 8 bytes before the page store, which confirms the 123 bytes of entries.
    EXPECT_EQ(at, kPageStore - 8);
    EXPECT_EQ(le(b, at, 4), 0u);      // constraints
    EXPECT_EQ(le(b, at + 4, 4), 0u);  // indexes
}

TEST(SettingsLayout, PageStoreSlotsAndRecord)
{
    const std::string b = encodeSettingsFile(defaultTable(), 0, 0, 1048576);
    // Offsets 12 and 13 hold the 2-byte value 4096, which CountsAndSizesBeyondTheFile writes by
    // hand as byte 0x10 at index 13.
    const std::pair<size_t, int> store[] = {{4, 0}, {4, 0}, {4, 50}, {2, 4096}, {2, 0}, {4, 0}, {4, 0}, {4, 0}};
    size_t at = kPageStore;
    for (auto [width, value] : store) {
        EXPECT_EQ(le(b, at, static_cast<int>(width)), static_cast<uint64_t>(value)) << "at " << at;
        at += width;
    }
    // The slot area begins with 1000, then a 255 byte and two zero words, then one byte per slot.
    EXPECT_EQ(le(b, kSlots, 4), 1000u);
    EXPECT_EQ(le(b, kSlots + 4, 1), 255u);
    EXPECT_EQ(le(b, kSlots + 5, 4), 0u);
    EXPECT_EQ(le(b, kSlots + 9, 4), 0u);
    EXPECT_EQ(le(b, kSlots + 13, 1) & 1, 0u);  // slot 0 holds a record

    const std::string rec = b.substr(kRecord);
    ASSERT_EQ(rec.size(), 4112u);
    EXPECT_EQ(rec[0], 0);  // every field has a value
    // The three integers of the record, in field order, at record offsets 1, 5 and 9.
    EXPECT_EQ(le(rec, 1, 4), 600u);
    EXPECT_EQ(le(rec, 5, 4), 600u);
    EXPECT_EQ(le(rec, 9, 4), 95u);
    // The text starts at offset 13 and is followed by a terminating zero inside its 4097 bytes.
    EXPECT_EQ(rec.substr(13, kTemplate.size()), kTemplate);
    EXPECT_EQ(rec[13 + kTemplate.size()], '\0');
    EXPECT_EQ(le(rec, 4110, 2), 0u);
}

TEST(SettingsLayout, LongTemplateIsCutAndUseZBIsOneZero)
{
    SettingsTableData t = defaultTable();
    std::string longText;
    // 5000 letters exceed the 4096-byte size of the text field.
    for (int i = 0; i < 5000; ++i) longText += static_cast<char>('a' + i % 26);
    t.records[0].posMessage = longText;
    t.records[0].useZB = true;
    const std::string b = encodeSettingsFile(t, 0, 0, 1048576);
    const std::string rec = b.substr(kRecord);
    ASSERT_EQ(rec.size(), 4112u);
    EXPECT_EQ(rec.substr(13, 4096), longText.substr(0, 4096));
    EXPECT_EQ(rec[13 + 4096], '\0');
    // True is written as the two bytes 1, 0.
    EXPECT_EQ(rec[4110], 1);
    EXPECT_EQ(rec[4111], 0);

    // Decoding returns the text already cut to 4096 characters, not the original 5000.
    SettingsTableData back = decodeSettingsFile(b);
    EXPECT_EQ(*back.records[0].posMessage, longText.substr(0, 4096));
    EXPECT_TRUE(*back.records[0].useZB);
}

TEST(SettingsLayout, RoundTripsValuesNullsAndCounter)
{
    SettingsTableData t;
    t.objectCounter = 40;
    t.fields = makeSettingsFields(t.objectCounter);
    EXPECT_EQ(t.objectCounter, 45);
    EXPECT_EQ(t.fields[0].objectNumber, 41);
    // The first record leaves RedAlert empty. The second leaves the second, fourth and fifth
    // fields empty.
    t.records.push_back({-1, 0, std::nullopt, "", true});
    t.records.push_back({7, std::nullopt, 3, std::nullopt, std::nullopt});

    const std::string b = encodeSettingsFile(t, 0, 0, 1048576);
    EXPECT_EQ(b[kRecord], 1 << 2);  // RedAlert without a value
    EXPECT_EQ(decodeSettingsFile(b), t);
}

TEST(SettingsLayout, EmptyTableEndsAfterPageStore)
{
    SettingsTableData t = defaultTable();
    t.records.clear();
    const std::string b = encodeSettingsFile(t, 0, 0, 1048576);
    // With no records the count at offset 12 is 0.
    EXPECT_EQ(le(b, 12, 8), 0u);
    // With no records the file stops after the page store: neither slot area nor record follows.
    EXPECT_EQ(b.size(), kSlots);
    EXPECT_EQ(decodeSettingsFile(b), t);
}

TEST(SettingsLayout, ReaderTakesAnyNonZeroBooleanAsTrue)
{
    std::string b = encodeSettingsFile(defaultTable(), 0, 0, 1048576);
    // Byte 4111 is the high byte of UseZB's two bytes; 2 is neither of the values the writer uses.
    b[kRecord + 4111] = 2;
    EXPECT_TRUE(*decodeSettingsFile(b).records[0].useZB);
}

TEST(SettingsLayout, DecodeErrors)
{
    const std::string good = encodeSettingsFile(defaultTable(), 0, 0, 1048576);
    // The version is an 8-byte double at offset 4, overwritten with the host's byte order, the
    // same order f64 reads.
    auto withVersion = [&](double v) {
        std::string b = good;
        std::memcpy(&b[4], &v, 8);
        return b;
    };
    // Only the first occurrence is replaced. For "UseZB" that is the field name in its definition.
    auto renamed = [&](const std::string& from, const std::string& to) {
        std::string b = good;
        b.replace(b.find(from), from.size(), to);
        return b;
    };
    // RedAlert stored as a Boolean: its entry's storage and declared types.
    std::string typeChanged = good;
    // The name, then its 4-byte object number, lead to the storage byte. That byte and the next
    // get the Boolean pair 21/23 taken from the UseZB entry.
    const size_t typeAt = good.find("RedAlert") + 8 + 4;
    typeChanged[typeAt] = 21;
    typeChanged[typeAt + 1] = 23;
    // Versions print with two decimals, so 1.005 reads 1.00. The three bands below the minimum
    // each give their own native error number.
    const struct {
        const char* name;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"signature", "XCS1" + good.substr(4), "Invalid signature = XCS1. Should be ACS1 - Native error: 10161"},
        {"version above", withVersion(3.71), "Invalid version number = 3.71. Should be 3.70 - Native error: 10162"},
        {"version below 1.0001", withVersion(1.0),
         "Invalid version number = 1.00. Should be 3.70 - Native error: 10443"},
        {"version below 1.010001", withVersion(1.005),
         "Invalid version number = 1.00. Should be 3.70 - Native error: 10454"},
        {"version below 1.020001", withVersion(1.02),
         "Invalid version number = 1.02. Should be 3.70 - Native error: 10455"},
        {"missing field", renamed("UseZB", "UseZX"), "Field 'UseZB' not found"},
        {"other kind", typeChanged, "Type mismatch for field 'RedAlert', expecting: Integer actual: Boolean"},
    };
    // Each case must produce its exact error text.
    for (const auto& c : cases) EXPECT_EQ(errorOf([&] { decodeSettingsFile(c.bytes); }), c.message) << c.name;

    // A version at the bounds is read.
    EXPECT_NO_THROW(decodeSettingsFile(withVersion(1.020001)));
    // The accepted range includes 1.020001 and 3.7001, while 3.71 is rejected.
    EXPECT_NO_THROW(decodeSettingsFile(withVersion(3.7001)));
}

TEST(SettingsLayout, TruncatedFileNamesPositionSizesAndItem)
{
    const std::string good = encodeSettingsFile(defaultTable(), 0, 0, 1048576);
    // A cut at 4000 falls inside the record starting at 368. The error names position 368, stream
    // size 4000, block 4112, and 4000 − 368 = 3632 bytes read.
    const std::string expected =
        "Cannot read from stream. Position = " + std::to_string(kRecord) +
        ", Stream size = 4000, Block size = 4112, Bytes Read = " + std::to_string(4000 - kRecord) + " - Native error: ";
    EXPECT_EQ(errorOf([&] { decodeSettingsFile(good.substr(0, 4000)); }).substr(0, expected.size()), expected);
    // Only the form is checked for other cuts: the text must end in a five-character native error
    // of digits or spaces.
    const std::regex native(".* - Native error: [ 0-9]{5}$");
    // The cuts fall in the header, the name, the field list, the slot area, and one byte short of
    // the end.
    for (size_t len : {size_t(0), size_t(2), size_t(30), size_t(50), kFields + 10, kSlots + 3, good.size() - 1})
        EXPECT_TRUE(std::regex_match(errorOf([&] { decodeSettingsFile(good.substr(0, len)); }), native)) << len;
}

// Counts and sizes come from the file: a small damaged file never makes the
// reader grow without bound or compute past the range of its numbers.
TEST(SettingsLayout, CountsAndSizesBeyondTheFile)
{
    // A table without fields that claims a huge number of records.
    std::string noFields = encodeSettingsFile(defaultTable(), 0, 0, 1048576).substr(0, kFields);
    // The kept 67 bytes end with the sequence count. A field count of 0 follows, so the table has
    // no fields.
    noFields += std::string("\0\0\0\0", 4);  // no field definitions
    noFields += std::string(8, '\0');        // constraints, indexes
    // A page store of the default form: bytes 8 and 13 as in the default file, the rest zero.
    std::string pageStore(28, '\0');
    pageStore[8] = 50;
    pageStore[13] = 0x10;  // page size 4096
    noFields += pageStore;
    // A slot count of 0, the 255 byte and two zero words; no slot bytes follow.
    noFields += std::string("\0\0\0\0\xff", 5) + std::string(8, '\0');  // no slots
    // Even a count of 2⁶² or INT64_MAX ends in the missing-field error, not in an attempt to hold
    // that many records.
    for (int64_t count : {int64_t(1) << 62, int64_t(INT64_MAX), int64_t(1000)}) {
        std::string b = noFields;
        // Writes the count little-endian over the record count at offset 12.
        for (int i = 0; i < 8; ++i) b[12 + i] = static_cast<char>(static_cast<uint64_t>(count) >> (8 * i));
        EXPECT_EQ(errorOf([&] { decodeSettingsFile(b); }), "Field 'ServerFetchInterval' not found") << count;
    }

    // The full fields with a huge record count: the read stops at the file's end.
    std::string many = encodeSettingsFile(defaultTable(), 0, 0, 1048576);
    // The same 2⁶² count over the full file: one record is read, and the next read fails at 368 +
    // 4112 = 4480, the end of the file.
    for (int i = 0; i < 8; ++i) many[12 + i] = static_cast<char>(uint64_t(1) << 62 >> (8 * i));
    EXPECT_EQ(errorOf([&] {
                  decodeSettingsFile(many);
              }).rfind("Cannot read from stream. Position = " + std::to_string(kRecord + 4112), 0),
              0u);

    // A text size at the top of its 32-bit range, or far beyond any record.
    const std::string good = encodeSettingsFile(defaultTable(), 0, 0, 1048576);
    // The name's 10 bytes, the 4-byte object number and the two type bytes lead to POSMessage's
    // 4-byte size.
    const size_t sizeAt = good.find("POSMessage") + 10 + 4 + 2;
    // Sizes from 2³⁰ up to the 32-bit maximum are all refused as unsupported before any record is
    // read.
    for (uint32_t size : {uint32_t(INT32_MAX), uint32_t(1) << 30, uint32_t(0x80000000), uint32_t(0xFFFFFFFF)}) {
        std::string b = good;
        for (int i = 0; i < 4; ++i) b[sizeAt + i] = static_cast<char>(size >> (8 * i));
        EXPECT_EQ(errorOf([&] { decodeSettingsFile(b); }).rfind("Field 'POSMessage' of this kind is not supported", 0),
                  0u)
            << size;
    }
}

// The temporary-folder fixture alone; each test works on "Korvel.db" inside it.
class SettingsFileIo : public TempFolderTest {};

TEST_F(SettingsFileIo, SaveAndLoadRoundTrip)
{
    SettingsTableData t = defaultTable();
    // The saved bytes must be exactly those encodeSettingsFile gives for the same table and
    // arguments.
    saveSettingsFile("Korvel.db", t, 0, 0, 1048576);
    EXPECT_EQ(readFile("Korvel.db"), encodeSettingsFile(t, 0, 0, 1048576));
    EXPECT_EQ(loadSettingsFile("Korvel.db"), t);
    // The save goes through a temporary file, and no such file may remain.
    EXPECT_EQ(listFolder(), std::vector<std::string>{"Korvel.db"});  // no temporary file left
}

TEST_F(SettingsFileIo, CannotOpenMissingFileOrFolder)
{
    // A file that does not exist and a folder with the file's name give the same open error.
    EXPECT_EQ(errorOf([] { loadSettingsFile("Korvel.db"); }),
              "Cannot open file. FileName = Korvel.db, Mode = 32 - Native error: 10105");
    // Opening a folder fails just as a missing file does.
    std::filesystem::create_directory("Korvel.db");
    EXPECT_EQ(errorOf([] { loadSettingsFile("Korvel.db"); }),
              "Cannot open file. FileName = Korvel.db, Mode = 32 - Native error: 10105");
}

TEST_F(SettingsFileIo, CannotCreateOverAFolder)
{
    std::filesystem::create_directory("Korvel.db");
    EXPECT_EQ(errorOf([] { saveSettingsFile("Korvel.db", defaultTable(), 0, 0, 1048576); }),
              "Cannot create file. FileName = Korvel.db - Native error: 10104");
    EXPECT_TRUE(std::filesystem::is_directory("Korvel.db"));
    EXPECT_EQ(listFolder(), std::vector<std::string>{"Korvel.db"});
}

// In a read-only folder no new file can go beside "Korvel.db", and a file the
// user may not write either fails the save. (As root the save runs as nobody,
// for whom root's file is read-only whatever its mode; a normal user's own
// file is made read-only here, else the save rightly writes it in place.)
TEST_F(SettingsFileIo, CannotCreateInAReadOnlyFolder)
{
    // Makes the existing file read-only, so the save can replace it neither in place nor beside
    // it.
    saveSettingsFile("Korvel.db", defaultTable(), 0, 0, 1048576);
    ASSERT_EQ(::chmod("Korvel.db", 0444), 0);
    const std::string before = readFile("Korvel.db");
    // The lambda returns true only when the expected create error arrives; returning normally or
    // any other error gives false.
    EXPECT_TRUE(withoutWriteRights([] {
        SettingsTableData t = defaultTable();
        t.records[0].redAlert = 50;
        try {
            saveSettingsFile("Korvel.db", t, 0, 0, 1048576);
        } catch (const Error& e) {
            return std::string(e.what()) == "Cannot create file. FileName = Korvel.db - Native error: 10104";
        }
        return false;
    }));
    // After the failed save the old file's bytes are unchanged.
    EXPECT_EQ(readFile("Korvel.db"), before);
}

// The same folder with a file the user may write: saved in place.
TEST_F(SettingsFileIo, ReadOnlyFolderSavesInPlace)
{
    saveSettingsFile("Korvel.db", defaultTable(), 0, 0, 1048576);
    // The user may write the file itself, so the save can still succeed in the read-only folder.
    ASSERT_EQ(::chmod("Korvel.db", 0666), 0);
    SettingsTableData t = defaultTable();
    t.records[0].redAlert = 50;
    // The save must succeed despite the folder's lack of write rights.
    EXPECT_TRUE(withoutWriteRights([&] {
        saveSettingsFile("Korvel.db", t, 0, 0, 1048576);
        return true;
    }));
    EXPECT_EQ(loadSettingsFile("Korvel.db"), t);
    EXPECT_EQ(listFolder(), std::vector<std::string>{"Korvel.db"});
}

// A save that fails half-way (here: the file-size limit) leaves the old file
// whole and readable, and no temporary file behind.
TEST_F(SettingsFileIo, FailedWriteKeepsOldFileWhole)
{
    SettingsTableData t = defaultTable();
    saveSettingsFile("Korvel.db", t, 0, 0, 1048576);
    const std::string before = readFile("Korvel.db");

    SettingsTableData changed = t;
    changed.records[0].redAlert = 10;
    // Ignoring SIGXFSZ makes a write past the size limit fail with an error instead of ending the
    // process.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit is lowered, so the old limit can be restored right after the save.
    small.rlim_cur = 1000;
    ::setrlimit(RLIMIT_FSIZE, &small);
    // The save is run while the 1000-byte limit is in force.
    const std::string error = errorOf([&] { saveSettingsFile("Korvel.db", changed, 0, 0, 1048576); });
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    // The write stops exactly at the 1000-byte limit and reports 0 bytes written.
    EXPECT_TRUE(std::regex_match(error, std::regex("Cannot write to stream\\. Position = 1000, .* Bytes Write = 0 - "
                                                   "Native error: [ 0-9]{5}")))
        << error;
    // The old file keeps its earlier bytes and still loads as the original table.
    EXPECT_EQ(readFile("Korvel.db"), before);
    EXPECT_EQ(loadSettingsFile("Korvel.db"), t);
    EXPECT_EQ(listFolder(), std::vector<std::string>{"Korvel.db"});
}

// Only an uncompressed body is ever written, so every save can be loaded again.
TEST_F(SettingsFileIo, SaveRefusesCompression)
{
    // Any compression other than 0 is refused by the encoder itself, before any file is touched.
    for (uint8_t compression : {1, 2, 255})
        EXPECT_EQ(errorOf([&] { encodeSettingsFile(defaultTable(), compression, 0, 1048576); }),
                  "Cannot save the table 'KorvelConfig' with compression " + std::to_string(compression) +
                      ": only 0 (none) is supported");

    // Without a previous file, a refused save leaves the folder empty.
    EXPECT_NE(errorOf([] { saveSettingsFile("Korvel.db", defaultTable(), 1, 0, 1048576); }), "");
    EXPECT_EQ(listFolder(), std::vector<std::string>{});  // nothing created

    saveSettingsFile("Korvel.db", defaultTable(), 0, 0, 1048576);
    const std::string before = readFile("Korvel.db");
    SettingsTableData changed = defaultTable();
    changed.records[0].redAlert = 10;
    // With a previous file, a refused save leaves its bytes and the folder as they were.
    EXPECT_NE(errorOf([&] { saveSettingsFile("Korvel.db", changed, 3, 9, 1048576); }), "");
    EXPECT_EQ(readFile("Korvel.db"), before);
    EXPECT_EQ(listFolder(), std::vector<std::string>{"Korvel.db"});
}

TEST_F(SettingsFileIo, SaveReplacesTheFileInOneStep)
{
    saveSettingsFile("Korvel.db", defaultTable(), 0, 0, 1048576);
    // A reader holding the old file keeps reading the old bytes whole.
    std::ifstream reader("Korvel.db", std::ios::binary);
    SettingsTableData changed = defaultTable();
    changed.records[0].posFetchInterval = 5;
    saveSettingsFile("Korvel.db", changed, 0, 0, 1048576);
    // The stream still yields the old bytes whole. A save that rewrote the same file in place
    // would show the reader new or mixed bytes.
    std::string old{std::istreambuf_iterator<char>(reader), std::istreambuf_iterator<char>()};
    EXPECT_EQ(decodeSettingsFile(old), defaultTable());
    EXPECT_EQ(loadSettingsFile("Korvel.db"), changed);
}

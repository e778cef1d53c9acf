/*
 * Checks the UUID functions: printing and parsing in three text forms, making time-based, random
 * and named values, comparing them, and starting and ending the module by count. A UUID is held as
 * 16 bytes with the most significant first, so whole values can be compared directly. Tables of
 * cases hold the known texts and error codes, and a value made at run time goes through the same
 * round trip from bytes to text and back. Named values are checked against fixed texts and, where
 * the uuid command is installed, against its live output.
 */
#include "zarevud/baselib/srcsys/btkuuid.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "zarevud/rtlcore/btk_errors.h"

namespace {

using Value = std::array<uint8_t, 16>;

// A failed call returns a text that no case expects, so the failure shows in the caller's
// comparison. The length starts at 99 to show that the call really sets it, and it must not count
// the terminator.
std::string to_text(const Value& value, int32_t form, int32_t upper = 0)
{
    char buffer[64];
    size_t length = 99;
    if (btkUuid_ToText(buffer, sizeof buffer, &length, value.data(), form, upper) != E_OK)
        return "<failed>";
    EXPECT_EQ(length, std::strlen(buffer));
    return buffer;
}

// A failure is recorded but does not stop the test, since the ASSERT macros cannot be used in a
// function that returns a value.
Value parse(const char* text, int32_t form)
{
    Value value{};
    EXPECT_EQ(btkUuid_FromText(value.data(), text, BTK_UUID_TERMINATED, nullptr, form), E_OK) << text;
    return value;
}

const Value s_nil{};
// 4f3f2898-69e3-5a0d-820a-c4e87987dbce, the SHA-1 UUID of "a" in the DNS namespace.
const Value s_sample{0x4f, 0x3f, 0x28, 0x98, 0x69, 0xe3, 0x5a, 0x0d,
                     0x82, 0x0a, 0xc4, 0xe8, 0x79, 0x87, 0xdb, 0xce};
// The largest value, 2^128 - 1. Its 39 decimal digits are the longest decimal text, which makes it
// the right value for testing buffer sizes.
Value all_ones()
{
    Value v;
    v.fill(0xff);
    return v;
}

TEST(BtkUuid, PrintsEachFormOfKnownValues)
{
    struct Case {
        Value value;
        int32_t form;
        int32_t upper;
        const char* want;
    };
    // The hexadecimal forms keep their leading zeros, so the nil value prints 32 digits, while the
    // decimal form prints a single "0". Asking for upper case changes nothing in the decimal form,
    // which has no letters.
    const Case cases[] = {
        {s_nil, BTK_UUID_FORM_DASHED, 0, "00000000-0000-0000-0000-000000000000"},
        {s_nil, BTK_UUID_FORM_DECIMAL, 0, "0"},
        {s_nil, BTK_UUID_FORM_COMPACT, 0, "00000000000000000000000000000000"},
        {s_sample, BTK_UUID_FORM_DASHED, 0, "4f3f2898-69e3-5a0d-820a-c4e87987dbce"},
        {s_sample, BTK_UUID_FORM_DASHED, 1, "4F3F2898-69E3-5A0D-820A-C4E87987DBCE"},
        {s_sample, BTK_UUID_FORM_COMPACT, 0, "4f3f289869e35a0d820ac4e87987dbce"},
        {s_sample, BTK_UUID_FORM_COMPACT, 1, "4F3F289869E35A0D820AC4E87987DBCE"},
        {s_sample, BTK_UUID_FORM_DECIMAL, 1, "105336949740931673789449853882121837518"},
        {all_ones(), BTK_UUID_FORM_DECIMAL, 0, "340282366920938463463374607431768211455"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(to_text(c.value, c.form, c.upper), c.want) << c.want;
}

TEST(BtkUuid, PrintingChecksBufferSizeAndArguments)
{
    struct Case {
        int32_t form;
        size_t size;
        int32_t want;
    };
    // The sizes come in pairs, one byte too small and just enough. The compact form needs 32
    // digits and a terminator, so 32 fails and 33 works; the dashed form adds four dashes, which
    // gives 36 and 37. The forms 3 and -1 are refused although the buffer is large enough.
    const Case cases[] = {
        {BTK_UUID_FORM_COMPACT, 32, E_BUFFER_OVERFLOW}, {BTK_UUID_FORM_COMPACT, 33, E_OK},
        {BTK_UUID_FORM_DASHED, 36, E_BUFFER_OVERFLOW},  {BTK_UUID_FORM_DASHED, 37, E_OK},
        {BTK_UUID_FORM_DECIMAL, 39, E_BUFFER_OVERFLOW}, {BTK_UUID_FORM_DECIMAL, 40, E_OK},
        {BTK_UUID_FORM_DASHED, 0, E_BUFFER_OVERFLOW},   {3, 64, E_INVALID_ARG},
        {-1, 64, E_INVALID_ARG},
    };
    const Value max = all_ones();
    for (const Case& c : cases) {
        char buffer[64];
        // The known filling makes any write past the given size visible.
        std::memset(buffer, 'x', sizeof buffer);
        size_t length = 99;
        EXPECT_EQ(btkUuid_ToText(buffer, c.size, &length, max.data(), c.form, 0), c.want) << c.form << " " << c.size;
        if (c.want != E_OK) {
            // A failure sets the length to 0 and does not leave the old 99 in place.
            EXPECT_EQ(length, 0u);
            // Nothing is written past the given size.
            EXPECT_EQ(std::string(buffer + c.size, buffer + sizeof buffer), std::string(sizeof buffer - c.size, 'x'));
        } else {
            // The successful cases give exactly the room needed, so the length is the size less
            // the terminator.
            EXPECT_EQ(length, c.size - 1);
        }
    }
    char buffer[64];
    EXPECT_EQ(btkUuid_ToText(nullptr, 64, nullptr, s_nil.data(), 0, 0), E_INVALID_ARG);
    EXPECT_EQ(btkUuid_ToText(buffer, sizeof buffer, nullptr, nullptr, 0, 0), E_INVALID_ARG);
    // The length is optional: a null pointer for it is accepted, unlike a null buffer or value.
    EXPECT_EQ(btkUuid_ToText(buffer, sizeof buffer, nullptr, s_nil.data(), 0, 0), E_OK);
}

TEST(BtkUuid, EveryFormParsesBackWhatItPrinted)
{
    Value random{};
    ASSERT_EQ(btkUuid_Make(random.data(), BTK_UUID_RANDOM, 0), E_OK);
    const Value values[] = {s_nil, s_sample, all_ones(), random};
    for (const Value& value : values) {
        for (int32_t form : {BTK_UUID_FORM_DASHED, BTK_UUID_FORM_DECIMAL, BTK_UUID_FORM_COMPACT}) {
            for (int32_t upper : {0, 1}) {
                const std::string text = to_text(value, form, upper);
                const char* end = nullptr;
                Value back{};
                // The filling shows any byte the parser fails to write. With zeros here, the nil
                // value would compare equal even if nothing had been stored.
                back.fill(0x5a);
                ASSERT_EQ(btkUuid_FromText(back.data(), text.c_str(), BTK_UUID_TERMINATED, &end, form), E_OK) << text;
                EXPECT_EQ(back, value) << text;
                // After a complete parse the end pointer stands on the terminator, past the last
                // character of the form.
                EXPECT_EQ(end, text.c_str() + text.size()) << text;
            }
        }
    }
    // Hexadecimal digits are read in either case, and both give the same bytes.
    EXPECT_EQ(parse("4F3F2898-69E3-5A0D-820A-C4E87987DBCE", BTK_UUID_FORM_DASHED),
              parse("4f3f2898-69e3-5a0d-820a-c4e87987dbce", BTK_UUID_FORM_DASHED));
}

TEST(BtkUuid, ParsingStopsAtTheFormsEndOrTheFirstNonDigit)
{
    struct Case {
        const char* text;
        size_t length;
        int32_t form;
        Value want;
        // Offset from the start of the text at which reading must stop. For " \t\n91xyz" it is 5:
        // three blanks are skipped and two digits are read.
        size_t end;
    };
    Value ninety_one{};
    // The last byte is the least significant, so the decimal text "91" fills only this one.
    ninety_one[15] = 91;
    // The 47-digit text is longer than the largest value but still fits, because its leading zeros
    // add nothing. The last row is the largest value that can be read.
    const Case cases[] = {
        // Characters after the form are not examined.
        {"4f3f289869e35a0d820ac4e87987dbce12345678", BTK_UUID_TERMINATED, BTK_UUID_FORM_COMPACT, s_sample, 32},
        {"4f3f2898-69e3-5a0d-820a-c4e87987dbce-and-more", BTK_UUID_TERMINATED, BTK_UUID_FORM_DASHED, s_sample, 36},
        {" \t\n91xyz", BTK_UUID_TERMINATED, BTK_UUID_FORM_DECIMAL, ninety_one, 5},
        // The length bounds the digits read.
        {"9100", 2, BTK_UUID_FORM_DECIMAL, ninety_one, 2},
        {"00000000000000000000000000000000000000000000091", BTK_UUID_TERMINATED, BTK_UUID_FORM_DECIMAL, ninety_one,
         47},
        {"340282366920938463463374607431768211455", BTK_UUID_TERMINATED, BTK_UUID_FORM_DECIMAL, all_ones(), 39},
    };
    for (const Case& c : cases) {
        Value value{};
        const char* end = nullptr;
        ASSERT_EQ(btkUuid_FromText(value.data(), c.text, c.length, &end, c.form), E_OK) << c.text;
        EXPECT_EQ(value, c.want) << c.text;
        EXPECT_EQ(end - c.text, static_cast<ptrdiff_t>(c.end)) << c.text;
    }
}

TEST(BtkUuid, MalformedTextsFailAndLeaveTheValue)
{
    struct Case {
        const char* text;
        size_t length;
        int32_t form;
        int32_t want;
    };
    // A text too short for its form gives E_INVALID_SIZE, and a wrong character or a value out of
    // range gives E_INVALID_ARG. So "4f3f2898-69e3" with a stated length of 36 is an invalid
    // argument: the terminator is met where a digit or dash should be.
    const Case cases[] = {
        {"4f3f2898_69e3-5a0d-820a-c4e87987dbce", BTK_UUID_TERMINATED, BTK_UUID_FORM_DASHED, E_INVALID_ARG},
        {"4f3f2898-69e3-5a0d-820ac-4e87987dbce", BTK_UUID_TERMINATED, BTK_UUID_FORM_DASHED, E_INVALID_ARG},
        {"4f3f2898-69e3-5a0d-820a-c4e87987dbcg", BTK_UUID_TERMINATED, BTK_UUID_FORM_DASHED, E_INVALID_ARG},
        {"4f3f2898-69e3-5a0d-820a-c4e87987dbc", BTK_UUID_TERMINATED, BTK_UUID_FORM_DASHED, E_INVALID_SIZE},
        {"4f3f2898-69e3-5a0d-820a-c4e87987dbce", 35, BTK_UUID_FORM_DASHED, E_INVALID_SIZE},
        // A length longer than the text stops at its terminator.
        {"4f3f2898-69e3", 36, BTK_UUID_FORM_DASHED, E_INVALID_ARG},
        {"4f3f289869e35a0d820ac4e87987dbc", BTK_UUID_TERMINATED, BTK_UUID_FORM_COMPACT, E_INVALID_SIZE},
        {"4f3f289869e35a0d-20ac4e87987dbce", BTK_UUID_TERMINATED, BTK_UUID_FORM_COMPACT, E_INVALID_ARG},
        {"", BTK_UUID_TERMINATED, BTK_UUID_FORM_DECIMAL, E_INVALID_SIZE},
        {"12", 0, BTK_UUID_FORM_DECIMAL, E_INVALID_SIZE},
        {"  x1", BTK_UUID_TERMINATED, BTK_UUID_FORM_DECIMAL, E_INVALID_ARG},
        {"-1", BTK_UUID_TERMINATED, BTK_UUID_FORM_DECIMAL, E_INVALID_ARG},
        // 2^128 does not fit a UUID.
        {"340282366920938463463374607431768211456", BTK_UUID_TERMINATED, BTK_UUID_FORM_DECIMAL, E_INVALID_ARG},
        {"0", BTK_UUID_TERMINATED, 3, E_INVALID_ARG},
    };
    for (const Case& c : cases) {
        Value value = s_sample;
        // The pointer starts somewhere else, so the check below shows that a failure sets it back
        // to the start of the text.
        const char* end = "unset";
        EXPECT_EQ(btkUuid_FromText(value.data(), c.text, c.length, &end, c.form), c.want) << c.text;
        EXPECT_EQ(value, s_sample) << c.text;
        EXPECT_EQ(end, c.text) << c.text;
    }
    Value value{};
    EXPECT_EQ(btkUuid_FromText(nullptr, "0", 1, nullptr, BTK_UUID_FORM_DECIMAL), E_INVALID_ARG);
    EXPECT_EQ(btkUuid_FromText(value.data(), nullptr, 1, nullptr, BTK_UUID_FORM_DECIMAL), E_INVALID_ARG);
}

// Values printed once by the library's own command, "uuid -v3|-v5 NAMESPACE NAME".
TEST(BtkUuid, NamedUuidsMatchTheLibrarysCommand)
{
    struct Case {
        int32_t kind;
        const char* name_space;
        const char* name;
        const char* want;
    };
    // A namespace may be given by its short name or as a dashed UUID, which is why "nil" and the
    // all-zero text lead to the same result. The first digit of the third group tells the kind: 3
    // for MD5 and 5 for SHA-1. The row for "a" in ns:DNS gives the bytes of s_sample.
    const Case cases[] = {
        {BTK_UUID_MD5, "ns:DNS", "www.example.com", "5df41881-3aed-3515-88a7-2f4a814cf09e"},
        {BTK_UUID_SHA1, "ns:URL", "http://example.org/x", "630479b9-5b04-5f59-8092-8a854f19b881"},
        {BTK_UUID_MD5, "nil", "hello", "a6c0426f-f9a3-3b59-a62f-4807c382b768"},
        {BTK_UUID_MD5, "00000000-0000-0000-0000-000000000000", "hello", "a6c0426f-f9a3-3b59-a62f-4807c382b768"},
        {BTK_UUID_SHA1, "ns:OID", "1.2.3", "42d5e23b-3a02-5135-85c6-52d1102f1f00"},
        {BTK_UUID_SHA1, "ns:X500", "cn=a", "5c1fcbd6-0ab9-5b0d-9d61-5bcbb36ee6d0"},
        {BTK_UUID_SHA1, "ns:DNS", "a", "4f3f2898-69e3-5a0d-820a-c4e87987dbce"},
        {BTK_UUID_MD5, "6ba7b810-9dad-11d1-80b4-00c04fd430c8", "zarevud", "77d4d0e0-55bb-3511-b0f7-ddef4fd32baa"},
    };
    for (const Case& c : cases) {
        Value value{};
        ASSERT_EQ(btkUuid_MakeNamed(value.data(), c.kind, c.name_space, c.name), E_OK) << c.name;
        EXPECT_EQ(to_text(value, BTK_UUID_FORM_DASHED), c.want) << c.name;
    }
}

TEST(BtkUuid, NamedUuidsMatchTheCommandWhenInstalled)
{
    FILE* probe = popen("uuid -v5 ns:DNS probe 2>/dev/null", "r");
    char line[64] = "";
    // popen starts a shell, so it succeeds even when the command is missing. Only a line with at
    // least the 36 characters of a dashed UUID proves that the command works.
    const bool have = probe && std::fgets(line, sizeof line, probe) && std::strlen(line) >= 36;
    if (probe)
        pclose(probe);
    if (!have)
        GTEST_SKIP() << "the uuid command is not installed";
    // A name made at run time, so that the comparison is not against a copy.
    Value random{};
    ASSERT_EQ(btkUuid_Make(random.data(), BTK_UUID_RANDOM, 0), E_OK);
    // The name consists of letters and digits only, so it can go into the shell command without
    // quoting.
    const std::string name = "n" + to_text(random, BTK_UUID_FORM_COMPACT);
    for (int32_t kind : {BTK_UUID_MD5, BTK_UUID_SHA1}) {
        const std::string command = std::string("uuid -v") + (kind == BTK_UUID_MD5 ? "3" : "5") + " ns:URL " + name;
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char out[64] = "";
        ASSERT_NE(std::fgets(out, sizeof out, pipe), nullptr);
        pclose(pipe);
        Value value{};
        ASSERT_EQ(btkUuid_MakeNamed(value.data(), kind, "ns:URL", name.c_str()), E_OK);
        // The command ends its line with a newline, so only the first 36 characters are compared.
        EXPECT_EQ(to_text(value, BTK_UUID_FORM_DASHED), std::string(out, 36)) << command;
    }
}

TEST(BtkUuid, MakingRefusesWhatItCannotMake)
{
    Value value = s_sample;
    EXPECT_EQ(btkUuid_Make(value.data(), 2, 0), E_INVALID_ARG);
    EXPECT_EQ(btkUuid_Make(value.data(), 3, 0), E_INVALID_ARG);
    EXPECT_EQ(btkUuid_Make(nullptr, BTK_UUID_RANDOM, 0), E_INVALID_ARG);
    // A random UUID is not derived from a name, so this function refuses that kind.
    EXPECT_EQ(btkUuid_MakeNamed(value.data(), BTK_UUID_RANDOM, "ns:DNS", "a"), E_INVALID_ARG);
    EXPECT_EQ(btkUuid_MakeNamed(value.data(), BTK_UUID_MD5, nullptr, "a"), E_INVALID_ARG);
    EXPECT_EQ(btkUuid_MakeNamed(value.data(), BTK_UUID_MD5, "ns:DNS", nullptr), E_INVALID_ARG);
    // Namespace names are case-sensitive: "ns:DNS" is known and "ns:dns" is not. The next call
    // shows that a UUID cut short is no namespace either.
    EXPECT_EQ(btkUuid_MakeNamed(value.data(), BTK_UUID_MD5, "ns:dns", "a"), E_INVALID_ARG);
    EXPECT_EQ(btkUuid_MakeNamed(value.data(), BTK_UUID_MD5, "6ba7b810-9dad-11d1-80b4", "a"), E_INVALID_ARG);
    // One check covers all the refusals above, since none of them may have touched the value.
    EXPECT_EQ(value, s_sample);
}

TEST(BtkUuid, MadeUuidsCarryTheirVersionAndVariant)
{
    struct Case {
        int32_t kind;
        int32_t flag;
        int version;
    };
    const Case cases[] = {{BTK_UUID_TIME, 0, 1}, {BTK_UUID_TIME, 1, 1}, {BTK_UUID_RANDOM, 0, 4}};
    for (const Case& c : cases) {
        Value first{};
        Value second{};
        ASSERT_EQ(btkUuid_Make(first.data(), c.kind, c.flag), E_OK);
        ASSERT_EQ(btkUuid_Make(second.data(), c.kind, c.flag), E_OK);
        // Two values made one right after the other must differ, including time-based ones, whose
        // clock may hardly have moved.
        EXPECT_NE(first, second) << c.kind;
        // The high half of byte 6 holds the version, and the top two bits of byte 8 are 10 for the
        // variant. In s_sample these bytes are 0x5a and 0x82, which give version 5 and 0x80.
        EXPECT_EQ(first[6] >> 4, c.version) << c.kind;
        EXPECT_EQ(first[8] & 0xc0, 0x80) << c.kind;
        // Bytes 10 to 15 hold the node. The lowest bit of the first one marks a multicast address,
        // which a network card does not have as its own, so a random node cannot be mistaken for a
        // real one.
        if (c.kind == BTK_UUID_TIME && c.flag) {
            EXPECT_EQ(first[10] & 0x01, 0x01) << "the random node is a multicast address";
        }
    }
}

TEST(BtkUuid, NullCountsAsTheNilUuidInComparisons)
{
    // One value differs from nil only in its last byte and the other only in its first, so a
    // comparison that looked at just one half would miss one of them.
    Value low_half = s_nil;
    low_half[15] = 1;
    Value high_half = s_nil;
    high_half[0] = 1;
    const Value copy = s_sample;
    EXPECT_TRUE(btkUuid_Equal(nullptr, nullptr));
    EXPECT_TRUE(btkUuid_Equal(nullptr, s_nil.data()));
    EXPECT_TRUE(btkUuid_Equal(s_nil.data(), nullptr));
    EXPECT_FALSE(btkUuid_Equal(nullptr, s_sample.data()));
    EXPECT_FALSE(btkUuid_Equal(low_half.data(), s_nil.data()));
    EXPECT_FALSE(btkUuid_Equal(high_half.data(), s_nil.data()));
    EXPECT_TRUE(btkUuid_Equal(copy.data(), s_sample.data()));
    Value target{};
    // The copy returns its destination, as memcpy does.
    EXPECT_EQ(btk_uuid_copy(target.data(), s_sample.data()), target.data());
    EXPECT_EQ(target, s_sample);
}

TEST(BtkUuid, ModuleStartsAndEndsByCount)
{
    EXPECT_EQ(btkUuid_ModuleStatus(), E_NOT_INITIALIZED);
    // An end without a start must leave the count at 0. If it went to -1, the two starts and one
    // end below would bring it to 0, and the module would not be reported as started.
    btkUuid_ModuleEnd();
    EXPECT_EQ(btkUuid_ModuleStatus(), E_NOT_INITIALIZED);
    EXPECT_EQ(btkUuid_ModuleStart(), E_OK);
    EXPECT_EQ(btkUuid_ModuleStart(), E_OK);
    btkUuid_ModuleEnd();
    // Two starts and one end leave a count of 1, so the module stays up until the second end.
    EXPECT_EQ(btkUuid_ModuleStatus(), E_OK);
    btkUuid_ModuleEnd();
    EXPECT_EQ(btkUuid_ModuleStatus(), E_NOT_INITIALIZED);
    // The module can be started again after a full end. The end that follows leaves it stopped, as
    // this test found it.
    EXPECT_EQ(btkUuid_ModuleStart(), E_OK);
    btkUuid_ModuleEnd();
}

} // namespace

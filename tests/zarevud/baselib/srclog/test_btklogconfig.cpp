/*
 * Checks how a text of logging settings becomes a configuration that can be queried, reloaded and
 * merged. Most tests write a text to a scratch file, have it read, then compare the result code
 * and the text form of single keys or section entries. Further tests drive the configuration
 * directly through failed reads, a changed file and a deleted one, and the limits on keys and
 * sections. The last one lays two read configurations over the built-in defaults.
 */
#include "zarevud/baselib/srclog/btklogconfig.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

#include "tests/support/scratch_dir.h"
#include "zarevud/rtlcore/btk_errors.h"

namespace {

// A file configuration read from text; rc holds Read's result.
struct ReadConfig {
    // Declared first, so it is destroyed last: the destructor body has released the configuration
    // before the directory object goes.
    ScratchDir dir;
    btkLogFileConfig* config = new btkLogFileConfig;
    int32_t rc = -1;
    explicit ReadConfig(const std::string& text)
    {
        // This reference is the one the destructor gives back; the pointer is a bare one and
        // nothing else here holds the object.
        config->AddRef();
        EXPECT_TRUE(write_file(dir / "logging.cfg", text));
        rc = config->Read((dir / "logging.cfg").c_str());
    }
    ~ReadConfig() { config->Release(); }
    // A failure comes back as "error <code>", so one string comparison checks both the result code
    // and the text.
    std::string text(const char* key) const
    {
        btkString out;
        const int32_t got = config->GetText(key, out);
        return got == E_OK ? std::string(out.Text()) : "error " + std::to_string(got);
    }
    // The value of an entry of a section, or "-".
    std::string entry(const char* section, const char* name) const
    {
        // A missing section and a missing entry both give "-", which keeps them apart from an
        // entry that exists with an empty value, such as a disabled area.
        btkPropertyMap* map = config->GetMap(section, nullptr);
        btkString out;
        if (!map || map->GetText(name, out) != E_OK)
            return "-";
        return out.Text();
    }
};

}  // namespace

TEST(BtkLogFileConfig, ScalarKeysAndTheirTextForm)
{
    ReadConfig cfg("// comment only\n"
                   "\n"
                   "log_dir_path \"/var/log/app\"   // trailing comment\n"
                   "   time_format  %H %M  \t \n"
                   "tm_comp_sep ' '\n"
                   "verbose_level WARNING\n"
                   "time_precision 3abc\n"
                   "use_local_time yes\r\n"
                   "suppress_mute_loggers F\n");
    EXPECT_EQ(cfg.rc, E_OK);
    EXPECT_EQ(cfg.text("log_dir_path"), "log_dir_path \"/var/log/app\"");
    EXPECT_EQ(cfg.text("time_format"), "time_format \"%H %M\"") << "inner blanks kept, trailing dropped";
    EXPECT_EQ(cfg.text("tm_comp_sep"), "tm_comp_sep ' '") << "quotes removed, then the first character";
    // Level words are turned into numbers when read: WARNING is kept as 1.
    EXPECT_EQ(cfg.text("verbose_level"), "verbose_level 1");
    // Number parsing stops at the first character that is no digit, so "3abc" counts as 3 and is
    // no line error.
    EXPECT_EQ(cfg.text("time_precision"), "time_precision 3");
    EXPECT_EQ(cfg.text("use_local_time"), "use_local_time YES") << "a CR before the LF is dropped";
    // Read accepts this key's line, as rc shows, yet GetText refuses the key. The next key is
    // supported but has no line in the file, hence the other code.
    EXPECT_EQ(cfg.text("suppress_mute_loggers"), "error " + std::to_string(E_UNSUPPORTED));
    EXPECT_EQ(cfg.text("columns"), "error " + std::to_string(E_NOT_FOUND));
}

TEST(BtkLogFileConfig, LineErrorsAreReportedAndReadingGoesOn)
{
    struct Case {
        const char* text;
        int32_t rc;
    };
    // With several bad lines the last error is returned: a bad level followed by a bad bool gives
    // E_PARSE_BOOL. A good line after a bad one does not clear the error. Keys are case-sensitive,
    // and a value made only of quote pairs counts as empty.
    const Case cases[] = {
        { "use_local_time T\n", E_OK },
        { "use_local_time 1\n", E_PARSE_BOOL },
        { "log_dir_path \"\"''\n", E_EMPTY_STRING },
        { "verbose_level high\n", E_PARSE_INT },
        { "Verbose_level 1\n", E_UNSUPPORTED },
        { "disable\n", E_EMPTY_STRING },
        { "verbose_level high\ncolumns_sep x\n", E_PARSE_INT },
        { "verbose_level high\nuse_local_time maybe\n", E_PARSE_BOOL },
    };
    for (const Case& c : cases) {
        ReadConfig cfg(c.text);
        EXPECT_EQ(cfg.rc, c.rc) << c.text;
    }
    ReadConfig cfg("verbose_level high\ncolumns_sep x\n");
    EXPECT_EQ(cfg.text("columns_sep"), "columns_sep \"x\"") << "the line after a bad one is read";
}

TEST(BtkLogFileConfig, SectionsAndLevelWords)
{
    ReadConfig cfg("enable NETWORK_IO TRACE\n"
                   "enable NET_INFO_AREA DEBUG\n"
                   "enable X 9\n"
                   "enable A 3\n"
                   "disable A\n"
                   "disable B\n"
                   "tie Core.*/Core.Debug* core.log\n"
                   "tie INFO.* /tmp/INFO/trace.log\n"
                   "untie Other.*\n"
                   "log_base_name INFO_app\n");
    EXPECT_EQ(cfg.rc, E_OK);
    EXPECT_EQ(cfg.entry("enable", "NETWORK_IO"), "4");
    EXPECT_EQ(cfg.entry("enable", "NET_INFO_AREA"), "3") << "area names keep their words";
    EXPECT_EQ(cfg.entry("enable", "X"), "9") << "clamping happens when applied";
    EXPECT_EQ(cfg.entry("enable", "A"), "-");
    EXPECT_EQ(cfg.entry("disable", "A"), "-") << "a disable of this file's own enable only drops it";
    EXPECT_EQ(cfg.entry("disable", "B"), "");
    EXPECT_EQ(cfg.entry("tie", "Core.*/Core.Debug*"), "core.log");
    EXPECT_EQ(cfg.entry("tie", "INFO.*"), "/tmp/INFO/trace.log") << "paths keep their text";
    EXPECT_EQ(cfg.entry("untie", "Other.*"), "");
    EXPECT_EQ(cfg.text("log_base_name"), "log_base_name \"INFO_app\"");
    // A section's text has one line per remaining entry. A is gone because the later disable
    // removed it.
    EXPECT_EQ(cfg.text("enable"), "enable NETWORK_IO 4\nenable NET_INFO_AREA 3\nenable X 9\n");

    // Level words count as the value is kept: without its quotes.
    ReadConfig quoted("enable core 'DEB''UG'\nverbose_level \"WARNING\"\n");
    // Adjacent quoted pieces join before the word is looked up: 'DEB''UG' becomes DEBUG, which is
    // 3.
    EXPECT_EQ(quoted.entry("enable", "core"), "3");
    EXPECT_EQ(quoted.text("verbose_level"), "verbose_level 1");
    // Quotes between two slashes hide no comment: it starts there too.
    ReadConfig slashes("enable core DEB/\"/ co\nlog_base_name a/'/b\n");
    EXPECT_EQ(slashes.entry("enable", "core"), "DEB");
    EXPECT_EQ(slashes.text("log_base_name"), "log_base_name \"a\"");

    // A CR that ends a line's text (before a NUL, or at the end of the file)
    // is part of the line end, as before a LF: no value ends with one.
    ReadConfig cr(std::string("tie A.* a.log\r\0junk\ntie B.* \r", 29));
    // The text is passed with its length of 29 because a plain C string would end at the NUL after
    // 14 characters. The rest of that line, "junk", is dropped, while the following line is still
    // read.
    EXPECT_EQ(cr.entry("tie", "A.*"), "a.log");
    EXPECT_EQ(cr.entry("tie", "B.*"), "");

    // An untie that meets a tie of the same name in this file removes it and leaves no entry of
    // its own, just as disable does with enable.
    ReadConfig untie("tie A.* a.log\nuntie A.*\n");
    EXPECT_EQ(untie.entry("tie", "A.*"), "-");
    EXPECT_EQ(untie.entry("untie", "A.*"), "-");
}

TEST(BtkLogFileConfig, ReadFailuresAndReload)
{
    ScratchDir dir;
    btkRef<btkLogFileConfig> config(new btkLogFileConfig);
    EXPECT_EQ(config->Read(nullptr), E_INVALID_ARG);
    EXPECT_EQ(config->Read((dir / "missing.cfg").c_str()), E_NOT_FOUND);
    // A directory exists but cannot be read as a configuration, so it has its own code, distinct
    // from a missing path.
    EXPECT_EQ(config->Read(dir.path().c_str()), E_NOT_FILE);
    EXPECT_FALSE(config->HasChanged()) << "nothing read yet";
    EXPECT_EQ(config->Reload(), E_NO_CHANGE);

    const std::string path = dir / "logging.cfg";
    ASSERT_TRUE(write_file(path, "columns_sep x\n"));
    ASSERT_EQ(config->Read(path.c_str()), E_OK);
    EXPECT_FALSE(config->HasChanged());
    ASSERT_TRUE(write_file(path, "columns_sep y\n"));
    // Both texts have the same length and may be written within one clock tick, so neither size
    // nor time need differ. Setting the modification time to 1000 seconds after the epoch makes it
    // differ for certain; being earlier than before must count as a change too.
    struct timespec times[2] = { { 0, UTIME_NOW }, { 1000, 0 } };
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_TRUE(config->HasChanged());
    EXPECT_EQ(config->Reload(), E_OK);
    btkString text;
    ASSERT_EQ(config->GetText("columns_sep", text), E_OK);
    EXPECT_STREQ(text.Text(), "columns_sep \"y\"");

    ASSERT_EQ(std::remove(path.c_str()), 0);
    EXPECT_TRUE(config->HasChanged());
    EXPECT_EQ(config->Reload(), E_OK) << "a vanished file empties a non-empty configuration";
    EXPECT_EQ(config->Count(), 0);
    // The first reload already emptied the configuration, so with the file still missing there is
    // nothing left to change.
    EXPECT_EQ(config->Reload(), E_NO_CHANGE);
}

TEST(BtkLogFileConfig, KeysAndNestedMapsAreRestricted)
{
    btkRef<btkLogFileConfig> config(new btkLogFileConfig);
    int32_t type = 0;
    // Nothing has been read here: the type follows from the key name alone, not from a stored
    // value.
    EXPECT_EQ(config->GetType("time_precision", &type), E_OK);
    EXPECT_EQ(type, BTK_PROP_INT);
    EXPECT_EQ(config->GetType("tie", &type), E_OK);
    EXPECT_EQ(type, BTK_PROP_MAP);
    EXPECT_EQ(config->GetType("nonsense", &type), E_UNSUPPORTED);
    int32_t error = 0;
    EXPECT_EQ(config->GetOrCreateMap("columns", &error), nullptr);
    EXPECT_EQ(error, E_UNSUPPORTED);
    // Cleared so that the code left by the refused "columns" call cannot be mistaken for a result
    // of the next calls.
    error = 0;
    btkPropertyMap* tie = config->GetOrCreateMap("tie", &error);
    ASSERT_NE(tie, nullptr);
    EXPECT_EQ(tie->GetOrCreateMap("deeper", &error), nullptr) << "sections hold no maps";
    EXPECT_EQ(error, E_UNSUPPORTED);
}

TEST(BtkLogMemConfig, NewestConfigurationWinsOverDefaults)
{
    ReadConfig older("columns_sep \" | \"\nverbose_level 2\n");
    ReadConfig newer("columns_sep \" ; \"\n");
    // Holds bare pointers. The two ReadConfig objects are declared earlier and so outlive both the
    // list and the merged configuration.
    btkXArray<btkLogConfig*> list;
    // Order matters: the configuration added later takes precedence.
    list.Add(older.config);
    list.Add(newer.config);
    btkRef<btkLogMemConfig> merged(new btkLogMemConfig(list, "prog"));
    btkString text;
    struct Case {
        const char* key;
        const char* want;
    };
    // The first key is in both files and takes the newer value, the second is only in the older
    // one, and the others fall back to defaults, with "prog" from the constructor as the base
    // name.
    const Case cases[] = {
        { "columns_sep", "columns_sep \" ; \"" },
        { "verbose_level", "verbose_level 2" },
        { "log_base_name", "log_base_name \"prog\"" },
        { "log_dir_path", "log_dir_path \".\"" },
        { "columns", "columns \"date time tz msgtype logid tid area message\"" },
        { "time_precision", "time_precision 1000" },
        { "tm_comp_sep", "tm_comp_sep 'T'" },
        { "use_local_time", "use_local_time NO" },
        { "time_format", "time_format \"%T\"" },
        { "date_format", "date_format \"%Y-%m-%d\"" },
    };
    for (const Case& c : cases) {
        ASSERT_EQ(merged->GetText(c.key, text), E_OK) << c.key;
        EXPECT_STREQ(text.Text(), c.want);
    }
    int32_t error = 0;
    // A key that neither file sets can also lack a default, and then Find returns null. The merged
    // configuration makes no sections on request either.
    EXPECT_EQ(merged->Find("report_areas", BTK_PROP_BOOL, &error), nullptr);
    EXPECT_EQ(merged->GetOrCreateMap("enable", &error), nullptr);
    EXPECT_EQ(merged->Reload(), E_NOT_IMPLEMENTED);
}

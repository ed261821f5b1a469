/*
 * Pins the stored text of the export layout and the check on its folder name. Whole strings fix
 * the order of the fields and the line break, and tables of texts then show how each field treats
 * bad input. The root gets its own test because it is free text that must survive the separators.
 * The last two tests cover is_plain_folder_name, which decode does not apply.
 */
#include <gtest/gtest.h>

#include "codec_cases.hpp"
#include "kavelon_settings/export_layout.hpp"

namespace {

namespace ks = kavelon_settings;
using ks::ExportLayoutSetting;
using Layout = ExportLayoutSetting;

// What any stored text starts from: the defaults with the originals mode.
Layout read_base() {
    Layout s;
    s.mode = ks::ExportMode::Originals;
    return s;
}

// Expected values start from read_base and not from Layout{}, since any text that sets no valid
// mode reads as Originals.
Layout read_with(void (*change)(Layout&)) { return settings_test::with(read_base(), change); }

TEST(ExportLayoutCodec, WritesTwoLinesInTemplateOrder) {
    EXPECT_EQ(Layout::encode({}),
              "version=5;by_tags=0;by_orientation=0;mode=both;root=print;volumes=0;\n"
              "capacity=cd700;custom_mib=0;reserve=2;vol_format=dirs;for_print=0;formats=;dpi=300;tag_rule=all;links=0");
    Layout s;
    // Each field differs from its default here, so one that is lost on the way out or back breaks
    // a comparison.
    s.by_tags = s.by_orientation = s.volumes = s.for_print = s.links = true;
    s.mode = ks::ExportMode::Edited;
    s.root = "Печать";
    s.capacity = ks::CapacityProfile::Custom;
    s.custom_mib = 2'000'000;
    s.reserve = 50;
    s.vol_format = ks::VolumeFormat::Iso;
    s.formats = {"A5", "13x18"};
    s.dpi = 9600;
    s.tag_rule = ks::TagRule::Enabled;
    const std::string text =
        "version=5;by_tags=1;by_orientation=1;mode=edited;root=Печать;volumes=1;\n"
        "capacity=custom;custom_mib=2000000;reserve=50;vol_format=iso;for_print=1;formats=A5,13x18;dpi=9600;"
        "tag_rule=enabled;links=1";
    EXPECT_EQ(Layout::encode(s), text);
    EXPECT_EQ(Layout::decode(text), s);
}

TEST(ExportLayoutCodec, ModeDefaultsToBothOnlyForAnAbsentKey) {
    // The default applies when the key is absent from the store. Once a text exists, even an empty
    // one, a missing or unknown mode gives Originals, and only mode=both leads back to the default
    // layout.
    EXPECT_EQ(Layout::default_value().mode, ks::ExportMode::Both);
    settings_test::expect_decodes<Layout>({
        {"empty", "", read_base()},
        {"no_mode", "version=5;by_tags=0", read_base()},
        {"unknown_mode", "mode=copies", read_base()},
        {"both", "mode=both", Layout{}},
    });
}

TEST(ExportLayoutCodec, RootIsEscapedAndReadBackUntrimmed) {
    // The separators and the percent sign are written as %3B, %3D and %25. Escaping the percent
    // sign keeps a root that already looks escaped apart: %3B is stored as %253B, and one decoding
    // step returns %3B.
    for (const std::string root : {"a;b=c%d", "%3B", "%253D", "=;%", " spaced root ", "", "%", "%%3D;"}) {
        Layout s;
        s.root = root;
        const std::string text = Layout::encode(s);
        EXPECT_EQ(Layout::decode(text)->root, root) << text;
    }
    Layout s;
    s.root = "a;b=c%d";
    EXPECT_NE(Layout::encode(s).find(";root=a%3Bb%3Dc%25d;"), std::string::npos);
    s.root = "%3B";
    EXPECT_NE(Layout::encode(s).find(";root=%253B;"), std::string::npos);
    // Unlike the other words, the root keeps its outer blanks, as they may be part of the name.
    EXPECT_EQ(Layout::decode("root=  two  words ")->root, "  two  words ");
}

TEST(ExportLayoutCodec, FieldRules) {
    // An unreadable number puts its field back to the default and discards an earlier value:
    // reserve=9;reserve=x gives 2. An unknown tag rule, in contrast, keeps the one before it.
    // Readable numbers are clamped, so dpi=0 becomes 1 and dpi=20000 becomes 9600, but a number
    // beyond 32 bits counts as unreadable. Format names must match exactly; unknown ones and
    // repeats are dropped and the order is kept.
    settings_test::expect_decodes<Layout>({
        {"formats_known_once_in_order", "formats=A4,10x15x,A4,10x15",
         read_with([](Layout& s) { s.formats = {"A4", "10x15"}; })},
        {"formats_untrimmed", "formats= A4", read_base()},
        {"formats_case", "formats=a4,A5", read_with([](Layout& s) { s.formats = {"A5"}; })},
        {"formats_replaced_by_empty", "formats=A4;formats=", read_base()},
        {"dpi_not_a_number", "dpi=x", read_base()},
        {"dpi_empty_after_value", "dpi=600;dpi=", read_base()},
        {"dpi_zero", "dpi=0", read_with([](Layout& s) { s.dpi = 1; })},
        {"dpi_high", "dpi=20000", read_with([](Layout& s) { s.dpi = 9600; })},
        {"reserve_not_a_number", "reserve=9;reserve=x", read_base()},
        {"reserve_high", "reserve=80", read_with([](Layout& s) { s.reserve = 50; })},
        {"reserve_zero", "reserve=0", read_with([](Layout& s) { s.reserve = 0; })},
        {"reserve_u32_overflow", "reserve=4294967296", read_base()},
        {"custom_not_a_number", "custom_mib=700;custom_mib=x", read_base()},
        {"custom_high", "custom_mib=3000000", read_with([](Layout& s) { s.custom_mib = 2'000'000; })},
        {"capacity_trimmed", "capacity= dvd9 ", read_with([](Layout& s) { s.capacity = ks::CapacityProfile::Dvd9; })},
        {"capacity_case", "capacity=DVD", read_base()},
        {"capacity_after_line_feed", "volumes=1;\ncapacity=bd", read_with([](Layout& s) {
             // The line feed after the semicolon is trimmed off the key, which lets the two-line
             // text be read like a single line.
             s.volumes = true;
             s.capacity = ks::CapacityProfile::Bd;
         })},
        {"vol_format", "vol_format=iso", read_with([](Layout& s) { s.vol_format = ks::VolumeFormat::Iso; })},
        {"vol_format_unknown", "vol_format=zip", read_base()},
        {"tag_rule", "tag_rule=first", read_with([](Layout& s) { s.tag_rule = ks::TagRule::First; })},
        {"tag_rule_unknown", "tag_rule=first;tag_rule=any",
         read_with([](Layout& s) { s.tag_rule = ks::TagRule::First; })},
    });
}

TEST(ExportLayoutCodec, CapacityTokens) {
    // The list is written by hand, so a new profile has to be added here to have its token
    // checked.
    for (auto p : {ks::CapacityProfile::Cd650, ks::CapacityProfile::Cd700, ks::CapacityProfile::Dvd,
                   ks::CapacityProfile::Dvd9, ks::CapacityProfile::Bd, ks::CapacityProfile::Custom}) {
        EXPECT_EQ(ks::capacity::from_token(ks::capacity::token(p)), p);
    }
    EXPECT_EQ(ks::capacity::from_token("\tcd650\n"), ks::CapacityProfile::Cd650);
    // Only outer blanks are trimmed; one inside the token makes it unknown.
    EXPECT_EQ(ks::capacity::from_token("cd 650"), std::nullopt);
    EXPECT_EQ(ks::capacity::from_token(""), std::nullopt);
}

TEST(PlainFolderName, OnlyOneOrdinaryComponentPasses) {
    // Dots are refused only as the whole name . or .., and %3B is taken literally, without
    // unescaping.
    for (const std::string yes : {"print", "my photos", "..a", "a..", "ё", ".hidden", "%3B"}) {
        EXPECT_TRUE(ks::is_plain_folder_name(yes)) << yes;
    }
    // The element type is std::string so that the names with a NUL keep their full length; a plain
    // literal would end at the NUL and a<NUL>b would be tested as a.
    for (const std::string& no : std::vector<std::string>{"", ".", "..", "a/b", "/abs", "a\\b", "../x", "x/",
                                                          std::string("a\0b", 3), std::string(1, '\0')}) {
        EXPECT_FALSE(ks::is_plain_folder_name(no)) << no;
    }
}

TEST(PlainFolderName, ARestoredRootIsKeptAsTextButRefused) {
    // The last root wins, and decode returns it without judging it. Code that builds a path from a
    // restored layout has to call is_plain_folder_name itself.
    const auto layout = Layout::decode("root=..%2F;root=../../etc");
    EXPECT_EQ(layout->root, "../../etc");
    EXPECT_FALSE(ks::is_plain_folder_name(layout->root));
}

}  // namespace

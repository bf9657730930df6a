/*
 * Feeds whole command lines to ParseLauncherArguments and compares the outcome as one text. A case
 * is cut up by Split and parsed into a fresh LauncherState and LauncherOptions, which Describe
 * then turns into a list of the fields that left their defaults, so an unwanted side effect of a
 * switch shows up as extra text. Separate tests cover the project file that makes the parser
 * return false, the preview language, which is also read back through IsChineseUi, and the module
 * directory.
 */
#include "LauncherMain.h"
#include "LauncherState.h"
#include "LauncherUiLanguage.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{
// Quotes have no meaning here, so an argument in a case cannot contain a space. Runs of white
// space give no empty parts, and blank text gives an empty vector.
std::vector<std::wstring> Split(const std::wstring& text)
{
    std::vector<std::wstring> parts;
    std::wistringstream stream(text);
    std::wstring part;
    while (stream >> part)
    {
        parts.push_back(part);
    }
    return parts;
}

// Every field the switch table can set, written only when it differs from its default.
std::wstring Describe(const LauncherState& state, const LauncherOptions& options)
{
    std::wstring out;
    // An empty value is skipped, so a field set to an empty string looks the same as one left
    // alone. The space after each entry is why the expected texts end with one.
    const auto text = [&out](const wchar_t* name, const std::wstring& value) {
        if (!value.empty())
        {
            out += std::wstring(name) + L"=" + value + L" ";
        }
    };
    const auto flag = [&out](const wchar_t* name, bool value) {
        if (value)
        {
            out += std::wstring(name) + L" ";
        }
    };
    text(L"game", options.gameDirectoryArgument);
    text(L"sdk", state.sdkArgument);
    text(L"modId", state.modId);
    text(L"modFile", state.modFile);
    // One entry per argument, in the order the parser kept them: "-first -sdk" reads "pass=-first
    // pass=-sdk ".
    for (const std::wstring& argument : state.passThroughArgs)
    {
        text(L"pass", argument);
    }
    flag(L"emptyHost", options.emptyHost);
    flag(L"resolve", options.resolveHostContext);
    flag(L"silent", options.silent);
    flag(L"instance", options.instanceCheck);
    text(L"report", options.hostContextReportPath);
    flag(L"picker", state.pickerPreview);
    flag(L"hidden", state.pickerPreviewHidden);
    text(L"snapshot", state.pickerSnapshotPath);
    text(L"fixture", state.pickerFixturePath);
    text(L"pickerReport", state.pickerReportPath);
    // Zero stands for "not set" and is turned into an empty string, which text drops. A value the
    // parser refuses therefore leaves no trace.
    text(L"pickerMs", state.pickerPreviewMs == 0 ? L"" : std::to_wstring(state.pickerPreviewMs));
    text(L"dpi", state.dpi == 96 ? L"" : std::to_wstring(state.dpi));
    flag(L"startup", options.startupPreview);
    flag(L"noBackground", options.startupPreviewNoBackground);
    flag(L"startupChinese", options.startupPreviewChinese);
    text(L"startupDpi", options.startupPreviewDpi == 96 ? L"" : std::to_wstring(options.startupPreviewDpi));
    // The default is 3000, so the case with 100 milliseconds expects no output: the value was
    // refused and 3000 stayed.
    text(L"startupMs", options.startupPreviewMs == 3000 ? L"" : std::to_wstring(options.startupPreviewMs));
    text(L"startupReport", options.startupReportPath);
    text(L"phase", options.startupPhase);
    text(L"pid", options.waitForEditorPid == 0 ? L"" : std::to_wstring(options.waitForEditorPid));
    return out;
}
} // namespace

// The expected text follows the order of Describe, not that of the command line. A known switch
// with an unusable value, such as a pid of "abc", is swallowed, while "-sdk=" with nothing after
// it goes on as a pass-through argument.
TEST(LauncherArguments, AppliesTheSwitchTableInOrder)
{
    const struct
    {
        // Upper and lower case matter for some switches only: "-quorvelemptyhost" is passed
        // through, but "-QUORVELGAMEDIR=" is recognised.
        const wchar_t* arguments;
        // For the picker time, 250 and 60000 are accepted while 100 and 60001 are refused, and the
        // refused ones expect an empty text.
        const wchar_t* expected;
    } cases[] = {
        {L"-QuorvelEmptyHost", L"emptyHost "},
        {L"-quorvelemptyhost", L"pass=-quorvelemptyhost "},
        {L"-QuorvelResolveHostContext -QuorvelHostContextReport=r.json", L"resolve silent report=r.json "},
        {L"-QuorvelPickerPreview -QuorvelPickerPreviewHidden", L"picker hidden "},
        {L"-QuorvelPickerSnapshot=s.png -QuorvelPickerFixture=f.json -QuorvelPickerReport=p.json",
         L"snapshot=s.png fixture=f.json pickerReport=p.json "},
        {L"-QuorvelPickerPreviewMs=100", L""},
        {L"-QuorvelPickerPreviewMs=250", L"pickerMs=250 "},
        {L"-QuorvelPickerPreviewMs=60000", L"pickerMs=60000 "},
        {L"-QuorvelPickerPreviewMs=60001", L""},
        {L"-QuorvelPickerPreviewMs=99999999999999999999", L""},
        {L"-QuorvelPickerPreviewDpi=144", L"dpi=144 "},
        {L"-QuorvelPickerPreviewDpi=120", L""},
        {L"-QuorvelStartupPreview -QuorvelStartupPreviewNoBackground", L"startup noBackground "},
        {L"-QuorvelStartupPreviewLanguage=ZH-HANS", L"startupChinese "},
        {L"-QuorvelStartupPreviewLanguage=zh-Hant", L""},
        {L"-QuorvelStartupPreviewDpi=120 -QuorvelStartupPreviewMs=100", L""},
        {L"-QuorvelStartupPreviewDpi=192 -QuorvelStartupPreviewMs=500", L"startupDpi=192 startupMs=500 "},
        {L"-QuorvelStartupReport=s.json -QuorvelStartupPhase=Loading", L"startupReport=s.json phase=Loading "},
        {L"-QuorvelLauncherCheck", L"silent "},
        {L"-QuorvelInstanceCheck", L"silent instance "},
        {L"-QuorvelWaitForEditorPid=1234", L"pid=1234 "},
        {L"-QuorvelWaitForEditorPid=abc", L""},
        {L"-QUORVELGAMEDIR=C:\\Games\\G", L"game=C:\\Games\\G "},
        {L"-QuorvelGameDir=", L"pass=-QuorvelGameDir= "},
        {L"-SDK=a.bin", L"sdk=a.bin "},
        {L"-sdk=", L"pass=-sdk= "},
        {L"-quorvelselectedmod=mod.0123456789abcdef0123456789abcdef", L"modId=mod.0123456789abcdef0123456789abcdef "},
        {L"-Sdk G.bin -next", L"sdk=G.bin pass=-next "},
        {L"-first -sdk", L"pass=-first pass=-sdk "},
        {L"C:\\Games\\G\\G.QVSDK", L"sdk=C:\\Games\\G\\G.QVSDK "},
        {L"-QuorvelModFile=m.umod", L"modFile=m.umod "},
        {L"-quorvelmodfile=m.umod", L"pass=-quorvelmodfile=m.umod "},
        // Order of the rules: a mod-file switch naming an SDK file is taken as the SDK.
        {L"-QuorvelModFile=a.qvsdk", L"sdk=-QuorvelModFile=a.qvsdk "},
        {L"-QuorvelGameDir=C:\\P\\Game.uproject", L"game=C:\\P\\Game.uproject "},
        {L"-sdk=a.qvsdk -sdk=b.qvsdk", L"sdk=b.qvsdk "},
        {L"-QuorvelHostEnvironment=developer -log", L"pass=-QuorvelHostEnvironment=developer pass=-log "},
    };
    for (const auto& testCase : cases)
    {
        // Both objects are new for each case, since Describe would otherwise report fields left
        // over from the case before.
        LauncherState state;
        LauncherOptions options;
        // The parser returns true for refused values and unknown switches as well. EXPECT rather
        // than ASSERT lets the remaining cases run after a failure.
        EXPECT_TRUE(ParseLauncherArguments(Split(testCase.arguments), state, options)) << testCase.arguments;
        EXPECT_EQ(Describe(state, options), testCase.expected) << testCase.arguments;
    }
}

// The extension is matched in any case, as GAME.UPROJECT shows. It counts only as an argument of
// its own: the switch table accepts the same kind of path as the value of -QuorvelGameDir.
TEST(LauncherArguments, EngineProjectArgumentEndsParsingAtOnce)
{
    for (const wchar_t* arguments : {L"Game.uproject", L"-sdk=G.qvsdk C:\\P\\GAME.UPROJECT -QuorvelInstanceCheck"})
    {
        LauncherState state;
        LauncherOptions options;
        EXPECT_FALSE(ParseLauncherArguments(Split(arguments), state, options)) << arguments;
        // -QuorvelInstanceCheck would set silent, as the switch table shows, so a false value here
        // proves that parsing stopped before it.
        EXPECT_FALSE(options.silent) << "switches after the project must not be applied: " << arguments;
    }
}

TEST(LauncherArguments, PickerPreviewLanguageNormalisesAndSetsTheUiLanguage)
{
    LauncherState state;
    // The two cultures on offer. zh_CN ends up as the listed zh-Hans, and fr, which is not listed,
    // as en.
    state.languages = {{L"en", L"English"}, {L"zh-Hans", L"\u7B80\u4F53\u4E2D\u6587"}};
    LauncherOptions options;
    ASSERT_TRUE(ParseLauncherArguments({L"-QuorvelPickerPreviewLanguage=zh_CN"}, state, options));
    EXPECT_EQ(state.culture, L"zh-Hans");
    EXPECT_TRUE(IsChineseUi());
    // Parses into the same state again, so the second language has to replace the first one, both
    // in culture and in what IsChineseUi returns.
    ASSERT_TRUE(ParseLauncherArguments({L"-QuorvelPickerPreviewLanguage=fr"}, state, options));
    EXPECT_EQ(state.culture, L"en");
    EXPECT_FALSE(IsChineseUi());
}

TEST(LauncherEntry, ModuleDirectoryIsTheProgramsFolder)
{
    // Large enough for the longest path Windows supports, so the name is not cut off.
    wchar_t buffer[32768];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, 32768);
    const std::wstring program(buffer, length);
    // Cuts before the last separator: C:\P\a.exe gives C:\P, without a trailing backslash.
    EXPECT_EQ(GetModuleDirectory(), program.substr(0, program.find_last_of(L"\\/")));
}

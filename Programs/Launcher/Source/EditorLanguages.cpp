/*
 * Finds the engine that belongs to a start folder, lists the editor languages it holds, and reads
 * or rewrites the language choice in the per-user EditorSettings.ini. The engine root from
 * LocateEngineRoot feeds the language list and, when no version is passed, the settings path too.
 * ReadEditorLanguage and SaveEditorLanguage share the decoder and the line splitter, but each
 * tracks the current section itself. No state is kept between calls, and file trouble shows up as
 * an empty string, a fallback value or false.
 */
#include "EditorLanguages.h"

#include "KeyedValueScan.h"

#include "LauncherJson.h"
#include "LauncherPaths.h"
#include "SdkInstallation.h"

#include <windows.h>

#include <shlobj.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace
{
// Limit for a settings file held in memory; a file of exactly this size is still accepted, both
// for reading and for saving.
constexpr std::uintmax_t SettingsFileCap = 2 * 1024 * 1024;
// Project files must stay below this size, so one of exactly 1 MiB is already skipped.
constexpr std::uintmax_t ProjectFileCap = 1024 * 1024;
constexpr const wchar_t* LanguageSection = L"Internationalization";

// Accepts exactly "5.0" to "5.8"; "5.10" and "5.4.1" fail on length. GetEditorSettingsPath relies
// on this before it uses the text as a folder name.
bool IsEngineVersionText(const std::wstring& text)
{
    return text.size() == 3 && text[0] == L'5' && text[1] == L'.' && text[2] >= L'0' && text[2] <= L'8';
}

// Recognises an engine by its editor localization folder, the same folder ListEditorLanguages
// reads. An empty version accepts any engine; otherwise the version read from the directory must
// be equal to it.
bool HoldsEngine(const std::wstring& directory, const std::wstring& version)
{
    // With an error_code the test does not throw for an unreachable path, which then counts as
    // holding no engine.
    std::error_code error;
    if (!fs::is_directory(fs::path(directory) / L"Engine" / L"Content" / L"Localization" / L"Editor", error))
    {
        return false;
    }
    return version.empty() || ReadEngineVersion(directory) == version;
}

// A file that cannot be opened gives an empty string, just like an empty file. Nothing limits the
// size here, so callers compare it with their cap first.
std::string ReadWholeFile(const fs::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

// A quoted engine version from 5.0 to 5.8, without its quotes.
std::optional<std::string> ReadQuotedEngineVersion(std::string_view rest)
{
    // The size test comes first so that the five reads stay in range. For "5.4" the quotes sit at
    // 0 and 4 and substr(1, 3) takes the text between them; "5.10" fails because position 4 holds
    // a digit.
    if (rest.size() < 5 || rest[0] != '"' || rest[1] != '5' || rest[2] != '.' || rest[3] < '0' || rest[3] > '8' || rest[4] != '"')
    {
        return std::nullopt;
    }
    return std::string(rest.substr(1, 3));
}

// The engine version a project file of the directory is associated with, or empty.
std::wstring FindProjectEngineVersion(const std::wstring& directory)
{
    std::error_code error;
    // Only an iteration error ends the scan. Trouble with a single entry goes to statusError, so
    // that entry is skipped and the next one is still tried.
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error))
    {
        std::error_code statusError;
        if (it->path().extension().wstring() != L".uproject" || !it->is_regular_file(statusError) ||
            it->file_size(statusError) >= ProjectFileCap || statusError)
        {
            continue;
        }
        const std::string bytes = ReadWholeFile(it->path());
        // A project without a usable version does not end the search. The first usable one wins,
        // in directory order, which the standard leaves unspecified.
        if (const std::optional<std::string> version = FindKeyedValue(bytes, "\"EngineAssociation\"", ReadQuotedEngineVersion))
        {
            // The value consists of digits and a dot, so widening it character by character loses
            // nothing.
            return std::wstring(version->begin(), version->end());
        }
    }
    return {};
}

// Also removes the carriage return that SplitLines leaves on a CRLF line. Text made up of blanks
// gives an empty string.
std::wstring TrimIni(const std::wstring& text)
{
    const std::size_t first = text.find_first_not_of(L" \r\n\t");
    if (first == std::wstring::npos)
    {
        return {};
    }
    const std::size_t last = text.find_last_not_of(L" \r\n\t");
    return text.substr(first, last - first + 1);
}

// Expects trimmed text. The size test guards front() and back() and rejects a lone bracket, so
// callers can take substr(1, size - 2); for "[]" that is an empty name.
bool IsSectionHeader(const std::wstring& trimmed)
{
    return trimmed.size() >= 2 && trimmed.front() == L'[' && trimmed.back() == L']';
}

// The text of a settings file along with what SaveEditorLanguage needs to write it back in the
// same encoding, or to refuse.
struct DecodedSettings
{
    std::wstring text;
    bool utf16 = false;
    // False when a UTF-16 file ends in half a code unit, which its text cannot hold.
    bool whole = true;
};

// The first two bytes choose the encoding: FF FE means little-endian UTF-16, anything else goes
// through the UTF-8 conversion. The byte order mark never becomes part of the text.
DecodedSettings DecodeSettings(const std::string& bytes)
{
    DecodedSettings decoded;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
    {
        decoded.utf16 = true;
        decoded.whole = bytes.size() % 2 == 0;
        // Seven bytes give (7 - 2) / 2 = 2 units with one byte left over, the case in which whole
        // is false.
        const std::size_t units = (bytes.size() - 2) / 2;
        decoded.text.resize(units);
        for (std::size_t i = 0; i < units; ++i)
        {
            // The low byte comes first. Without the unsigned casts a byte of 0x80 or more could be
            // sign-extended and overwrite the other half of the unit.
            decoded.text[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[2 + 2 * i]) |
                                                   (static_cast<unsigned char>(bytes[3 + 2 * i]) << 8));
        }
        return decoded;
    }
    decoded.text = Utf8ToUtf16(bytes);
    // Left in place, the mark would stick to the first line and keep a section header there from
    // being recognised.
    if (!decoded.text.empty() && decoded.text[0] == 0xFEFF)
    {
        decoded.text.erase(0, 1);
    }
    return decoded;
}

// Splits at line feeds and leaves a preceding carriage return in the line. "a\n\nb\n" gives "a",
// an empty line and "b"; empty text gives no lines.
std::vector<std::wstring> SplitLines(const std::wstring& text)
{
    std::vector<std::wstring> lines;
    std::size_t start = 0;
    while (start <= text.size())
    {
        const std::size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
        {
            // Text after the last line feed is a final line; a text ending in a line feed has none.
            if (start < text.size())
            {
                lines.push_back(text.substr(start));
            }
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Matches without regard to ASCII case; nullptr tells DisplayNameOf to ask Windows instead.
const wchar_t* BuiltInDisplayName(const std::wstring& culture)
{
    static const struct
    {
        const wchar_t* culture;
        const wchar_t* displayName;
    } table[] = {
        {L"en", L"English"},
        {L"es", L"Espa\u00F1ol"},
        {L"ja", L"\u65E5\u672C\u8A9E"},
        {L"ko", L"\uD55C\uAD6D\uC5B4"},
        {L"pt-BR", L"Portugu\u00EAs (Brasil)"},
        {L"zh-Hans", L"\u7B80\u4F53\u4E2D\u6587"},
    };
    for (const auto& entry : table)
    {
        if (EqualsNoCaseAscii(culture, entry.culture))
        {
            return entry.displayName;
        }
    }
    return nullptr;
}

// Tries the fixed table, then the native name Windows knows, and last the culture code itself, so
// a language always has something to show.
std::wstring DisplayNameOf(const std::wstring& culture)
{
    if (const wchar_t* builtIn = BuiltInDisplayName(culture))
    {
        return builtIn;
    }
    wchar_t buffer[128] = {};
    // The call returns 0 on failure, which includes a name that does not fit the buffer.
    if (GetLocaleInfoEx(culture.c_str(), LOCALE_SNATIVELANGUAGENAME, buffer, 128) > 0 && buffer[0] != 0)
    {
        return buffer;
    }
    return culture;
}

// Counterpart of DecodeSettings: passing the utf16 flag from there keeps the file in the encoding
// it had.
std::string EncodeSettings(const std::wstring& text, bool utf16)
{
    if (!utf16)
    {
        return Utf16ToUtf8(text);
    }
    std::string bytes = "\xFF\xFE";
    for (const wchar_t c : text)
    {
        // Low byte first, to agree with the FF FE mark: U+00F1 becomes F1 00.
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>((c >> 8) & 0xFF));
    }
    return bytes;
}
} // namespace

// Climbs from the start folder towards the drive root. Each level tests the folder itself, then
// its QuorvelEditor folder, then version folders inside that, so the nearest match wins. Without a
// match the start directory comes back unchanged, so a result does not prove that an engine is
// there.
std::wstring LocateEngineRoot(const std::wstring& startDirectory, const std::wstring& engineVersion)
{
    // May be filled in from a project file on the way up; once set, it also binds the levels
    // above.
    std::wstring version = engineVersion;
    fs::path current = startDirectory;
    for (;;)
    {
        if (current.empty())
        {
            return startDirectory;
        }
        const std::wstring currentText = current.wstring();
        if (HoldsEngine(currentText, version))
        {
            return currentText;
        }
        // Read only after the folder itself was tested, so an engine lying directly in it is
        // accepted whatever version a project beside it names.
        if (version.empty())
        {
            version = FindProjectEngineVersion(currentText);
        }
        const fs::path editorFolder = current / L"QuorvelEditor";
        if (HoldsEngine(editorFolder.wstring(), version))
        {
            return editorFolder.wstring();
        }
        // With no version known, a folder such as QuorvelEditor\5.4 counts only if the engine
        // inside reports that same version.
        if (version.empty())
        {
            std::vector<std::wstring> passing;
            std::error_code error;
            for (fs::directory_iterator it(editorFolder, error), end; !error && it != end; it.increment(error))
            {
                std::error_code statusError;
                const std::wstring name = it->path().filename().wstring();
                if (it->is_directory(statusError) && IsEngineVersionText(name) &&
                    HoldsEngine(it->path().wstring(), L"") && ReadEngineVersion(it->path().wstring()) == name)
                {
                    passing.push_back(it->path().wstring());
                }
            }
            // Several matching versions give no basis for a choice, so the climb goes on as if
            // there were none.
            if (passing.size() == 1)
            {
                return passing[0];
            }
        }
        else if (HoldsEngine((editorFolder / version).wstring(), version))
        {
            return (editorFolder / version).wstring();
        }
        const fs::path parent = current.parent_path();
        if (parent == current)
        {
            return startDirectory;
        }
        current = parent;
    }
}

// A folder counts as a language when its name is a locale name Windows accepts and it holds an
// Editor.locres file. The folder name becomes the culture exactly as spelled on disk.
std::vector<EditorLanguage> ListEditorLanguages(const std::wstring& editorRoot, const std::wstring& engineVersion)
{
    std::vector<EditorLanguage> languages;
    const fs::path folder =
        fs::path(LocateEngineRoot(editorRoot, engineVersion)) / L"Engine" / L"Content" / L"Localization" / L"Editor";
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    {
        std::error_code statusError;
        const std::wstring name = it->path().filename().wstring();
        if (it->is_directory(statusError) && IsValidLocaleName(name.c_str()) &&
            fs::is_regular_file(it->path() / L"Editor.locres", statusError))
        {
            languages.push_back({name, DisplayNameOf(name)});
        }
    }
    // Also covers the case where LocateEngineRoot found no engine and the folder does not exist.
    if (languages.empty())
    {
        languages.push_back({L"en", L"English"});
    }
    // If just one side is "en", that side goes first; otherwise the codes decide. Two equal
    // cultures compare false both ways, as std::sort requires.
    std::sort(languages.begin(), languages.end(), [](const EditorLanguage& left, const EditorLanguage& right) {
        if ((left.culture == L"en") != (right.culture == L"en"))
        {
            return left.culture == L"en";
        }
        return left.culture < right.culture;
    });
    return languages;
}

// A passed version is used without looking for an engine. Empty means that no path could be
// formed, which ReadEditorLanguage answers with an empty string and SaveEditorLanguage with false.
std::wstring GetEditorSettingsPath(const std::wstring& editorRoot, const std::wstring& engineVersion)
{
    const std::wstring version =
        engineVersion.empty() ? ReadEngineVersion(LocateEngineRoot(editorRoot, L"")) : engineVersion;
    if (!IsEngineVersionText(version))
    {
        return {};
    }
    const std::wstring localAppData = GetLocalAppDataFolder();
    if (localAppData.empty())
    {
        return {};
    }
    return JoinPath(JoinPath(JoinPath(localAppData, L"UnrealEngine"), version),
                    L"Saved\\Config\\WindowsEditor\\EditorSettings.ini");
}

// Returns the stored culture as written, without checking it against the offered languages. A
// missing, oversized or unreadable file gives an empty string, the same as a file without the
// keys.
std::wstring ReadEditorLanguage(const std::wstring& settingsPath)
{
    std::error_code error;
    if (settingsPath.empty() || !fs::is_regular_file(settingsPath, error))
    {
        return {};
    }
    const std::uintmax_t size = fs::file_size(settingsPath, error);
    if (error || size > SettingsFileCap)
    {
        return {};
    }
    const DecodedSettings decoded = DecodeSettings(ReadWholeFile(settingsPath));
    // Empty until the first header, so keys above any section are ignored.
    std::wstring section;
    std::wstring language;
    std::wstring culture;
    for (const std::wstring& line : SplitLines(decoded.text))
    {
        const std::wstring trimmed = TrimIni(line);
        if (trimmed.empty() || trimmed[0] == L';' || trimmed[0] == L'#')
        {
            continue;
        }
        if (IsSectionHeader(trimmed))
        {
            section = trimmed.substr(1, trimmed.size() - 2);
            continue;
        }
        const std::size_t equals = trimmed.find(L'=');
        if (equals == std::wstring::npos || !EqualsNoCaseAscii(section, LanguageSection))
        {
            continue;
        }
        const std::wstring key = TrimIni(trimmed.substr(0, equals));
        std::wstring value = TrimIni(trimmed.substr(equals + 1));
        if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"')
        {
            value = value.substr(1, value.size() - 2);
        }
        // A later line overwrites an earlier one, so the last of several equal keys counts, even
        // across repeated sections.
        if (EqualsNoCaseAscii(key, L"Language"))
        {
            language = value;
        }
        else if (EqualsNoCaseAscii(key, L"Culture"))
        {
            culture = value;
        }
    }
    // Culture matters only when Language is absent or empty.
    return language.empty() ? culture : language;
}

// Goes from the closest match to the loosest: the culture as given, with dashes for underscores,
// simplified Chinese, the bare language, then "en". A match returns the spelling of the list, not
// of the request.
std::wstring NormalizeCulture(const std::vector<EditorLanguage>& languages, const std::wstring& requestedCulture)
{
    const auto findListed = [&languages](const std::wstring& culture) -> const EditorLanguage* {
        for (const EditorLanguage& language : languages)
        {
            if (EqualsNoCaseAscii(language.culture, culture))
            {
                return &language;
            }
        }
        return nullptr;
    };
    if (const EditorLanguage* listed = findListed(requestedCulture))
    {
        return listed->culture;
    }
    // Turns "pt_BR" into "pt-BR", the form the locale folders use.
    std::wstring dashed = requestedCulture;
    std::replace(dashed.begin(), dashed.end(), L'_', L'-');
    if (const EditorLanguage* listed = findListed(dashed))
    {
        return listed->culture;
    }
    const std::wstring languagePart = dashed.substr(0, dashed.find(L'-'));
    // Simplified Chinese needs its own step because "zh-CN" shares only "zh" with "zh-Hans", so
    // the bare-language search below would miss it. "zh-TW" does not qualify and goes on to that
    // search.
    if (EqualsNoCaseAscii(languagePart, L"zh") &&
        (EqualsNoCaseAscii(dashed, L"zh") || dashed.find(L"Hans") != std::wstring::npos ||
         dashed.find(L"CN") != std::wstring::npos || dashed.find(L"SG") != std::wstring::npos))
    {
        for (const EditorLanguage& language : languages)
        {
            if (language.culture == L"zh-Hans")
            {
                return language.culture;
            }
        }
    }
    // "fr-CA" ends up at a listed "fr" here. Without a dash languagePart is the whole text, and
    // the search fails again as before.
    if (const EditorLanguage* listed = findListed(languagePart))
    {
        return listed->culture;
    }
    return L"en";
}

// Rebuilds the text line by line, replacing the old Language and Culture lines with one new block,
// then swaps the finished file in. An empty culture is allowed and clears the choice.
bool SaveEditorLanguage(const std::wstring& settingsPath, const std::wstring& culture)
{
    if (settingsPath.empty() || (!culture.empty() && !IsValidLocaleName(culture.c_str())))
    {
        return false;
    }
    DecodedSettings decoded;
    std::error_code error;
    const bool exists = fs::exists(settingsPath, error);
    if (error)
    {
        // The file may exist without being readable: never replace what could not be read.
        return false;
    }
    if (exists)
    {
        const std::uintmax_t size = fs::file_size(settingsPath, error);
        if (error || size > SettingsFileCap)
        {
            return false;
        }
        const std::string bytes = ReadWholeFile(settingsPath);
        // ReadWholeFile reports no error, so empty bytes may mean that the file could not be
        // opened; going on would replace its contents with the new block alone.
        if (bytes.empty())
        {
            return false;
        }
        decoded = DecodeSettings(bytes);
        // Rewriting must not lose a byte of the file: one that is neither whole UTF-16 nor UTF-8
        // is left as it is.
        if ((!decoded.utf16 && decoded.text.empty()) || !decoded.whole)
        {
            return false;
        }
    }

    // Culture is written empty so that no old value remains beside the new Language.
    const std::wstring block = L"Language=" + culture + L"\r\nCulture=\r\n";
    std::wstring out;
    std::wstring section;
    bool sectionSeen = false;
    bool blockWritten = false;
    // Several places may call this, but the flag lets the block in only once, even if the section
    // or its keys occur twice.
    const auto writeBlock = [&] {
        if (!blockWritten)
        {
            out += block;
            blockWritten = true;
        }
    };
    for (std::wstring line : SplitLines(decoded.text))
    {
        if (!line.empty() && line.back() == L'\r')
        {
            line.pop_back();
        }
        const std::wstring trimmed = TrimIni(line);
        if (IsSectionHeader(trimmed))
        {
            // Here section still names the part that just ended. If it held neither key, the block
            // must go in before the new header, or it would land in the wrong section.
            if (EqualsNoCaseAscii(section, LanguageSection))
            {
                writeBlock();
            }
            section = trimmed.substr(1, trimmed.size() - 2);
            if (EqualsNoCaseAscii(section, LanguageSection))
            {
                sectionSeen = true;
            }
        }
        // Old key lines are dropped, and the first of them marks where the block goes. The same
        // keys in other sections are kept.
        if (EqualsNoCaseAscii(section, LanguageSection))
        {
            const std::size_t equals = trimmed.find(L'=');
            const std::wstring key = equals == std::wstring::npos ? std::wstring() : TrimIni(trimmed.substr(0, equals));
            if (EqualsNoCaseAscii(key, L"Language") || EqualsNoCaseAscii(key, L"Culture"))
            {
                writeBlock();
                continue;
            }
        }
        out += line + L"\r\n";
    }
    // For a new file there were no lines at all, so the output is just this header and the block.
    if (!sectionSeen)
    {
        out += L"\r\n[Internationalization]\r\n";
    }
    // Takes effect when the section is the last one and held neither key, or was only just added.
    writeBlock();

    const int created = SHCreateDirectoryExW(nullptr, GetParentPath(settingsPath).c_str(), nullptr);
    if (created != ERROR_SUCCESS && created != ERROR_ALREADY_EXISTS && created != ERROR_FILE_EXISTS)
    {
        return false;
    }
    // The temporary file lies in the target's folder, so the move is a rename within one volume.
    // The process id keeps two running launchers from writing to the same one.
    const std::wstring temporary = settingsPath + L".quorvel-" + std::to_wstring(GetCurrentProcessId()) + L".tmp";
    if (!WriteFileBytes(temporary, EncodeSettings(out, decoded.utf16)))
    {
        return false;
    }
    // The old settings stay in place until this call replaces them, so a failed write before it
    // costs nothing.
    if (!MoveFileExW(temporary.c_str(), settingsPath.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    {
        DeleteFileW(temporary.c_str());
        return false;
    }
    return true;
}

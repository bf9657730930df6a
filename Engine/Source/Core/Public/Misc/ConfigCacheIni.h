#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/Map.h"
#include "Containers/UnrealString.h"

#include <memory>
#include <mutex>

// Ini files.
//
// Text: "[Section]" headers, "Key=Value" lines and ";" comment lines. Within one section:
//   Key=Value    adds a value (a key given on several lines holds them all, in order: an array);
//   +Key=Value   adds the value unless the key already holds it;
//   .Key=Value   adds the value even if the key already holds it;
//   -Key=Value   removes that value;
//   !Key=...     removes every value of the key.
// Keys and values are trimmed; a value in double quotes loses them (\" and \\ inside are unescaped).
// A single getter reads a key's first value. Lines outside a section, lines without "=" and keys
// that begin with "+", "-", ".", "!", ";" or "[" once the command is taken off are ignored (they
// would not read back as the same key).
//
// Bytes: the reader accepts UTF-8 with or without a byte-order mark and UTF-16LE with one. A file is
// written only when something in it changed; then sections that did not change keep their
// original lines (comments and "+Key=" forms included), and the file keeps its encoding and line
// endings. A new file is UTF-8 without a byte-order mark with CRLF line endings.

struct FConfigEntry
{
	FString Key;
	FString Value;
};

class CORE_API FConfigSection
{
public:
	const FString* Find(const FString& Key) const;
	void MultiFind(const FString& Key, TArray<FString>& OutValues) const;
	// Replaces every value of the key with one value.
	void Set(const FString& Key, const FString& Value);
	void SetArray(const FString& Key, const TArray<FString>& Values);
	void Add(const FString& Key, const FString& Value) { Entries.Add({Key, Value}); }
	int32 Remove(const FString& Key);
	int32 RemoveValue(const FString& Key, const FString& Value);
	bool Contains(const FString& Key) const { return Find(Key) != nullptr; }
	int32 Num() const { return Entries.Num(); }
	const TArray<FConfigEntry>& GetEntries() const { return Entries; }

	bool operator==(const FConfigSection& Other) const;

private:
	TArray<FConfigEntry> Entries;
};

enum class EConfigFileEncoding : uint8
{
	Utf8,
	Utf8WithBom,
	Utf16LeWithBom
};

// One ini file in memory. Files read directly through FConfigFile are private copies that the
// cache (GConfig) never sees.
class CORE_API FConfigFile
{
public:
	FConfigFile();
	~FConfigFile();
	FConfigFile(const FConfigFile& Other);
	FConfigFile& operator=(const FConfigFile& Other);

	// Replaces the content with the file's; false (and empty content) when it cannot be read.
	bool Read(const FString& Filename);
	// Parses ini text.
	void ProcessInputFileContents(const FString& Contents);
	// The text Write would put on disk.
	FString GenerateText() const;
	// Writes the file now (creating its folder); clears the dirty flag on success.
	bool Write(const FString& Filename);

	const FConfigSection* FindSection(const FString& Section) const;
	FConfigSection* FindSection(const FString& Section);
	FConfigSection& FindOrAddSection(const FString& Section);
	bool RemoveSection(const FString& Section);
	void GetSectionNames(TArray<FString>& OutNames) const;
	bool IsEmpty() const;

	bool GetString(const TCHAR* Section, const TCHAR* Key, FString& Value) const;
	bool GetBool(const TCHAR* Section, const TCHAR* Key, bool& Value) const;
	bool GetInt(const TCHAR* Section, const TCHAR* Key, int32& Value) const;
	bool GetInt64(const TCHAR* Section, const TCHAR* Key, int64& Value) const;
	bool GetFloat(const TCHAR* Section, const TCHAR* Key, float& Value) const;
	bool GetDouble(const TCHAR* Section, const TCHAR* Key, double& Value) const;
	int32 GetArray(const TCHAR* Section, const TCHAR* Key, TArray<FString>& Value) const;

	// Setting a value equal to the stored one changes nothing (the file stays clean).
	void SetString(const TCHAR* Section, const TCHAR* Key, const TCHAR* Value);
	void SetBool(const TCHAR* Section, const TCHAR* Key, bool Value);
	void SetInt(const TCHAR* Section, const TCHAR* Key, int32 Value);
	void SetInt64(const TCHAR* Section, const TCHAR* Key, int64 Value);
	void SetFloat(const TCHAR* Section, const TCHAR* Key, float Value);
	void SetDouble(const TCHAR* Section, const TCHAR* Key, double Value);
	void SetArray(const TCHAR* Section, const TCHAR* Key, const TArray<FString>& Value);
	bool RemoveKey(const TCHAR* Section, const TCHAR* Key);
	void EmptySection(const TCHAR* Section);

	bool Dirty = false;
	EConfigFileEncoding Encoding = EConfigFileEncoding::Utf8;
	bool bUseCrLf = true;

private:
	struct FSectionData;
	struct FLayout;
	void MarkSectionChanged(const FString& Section);

	TArray<FString> SectionOrder;
	TMap<FString, FConfigSection> Sections;
	// Original lines of the text read, for writing unchanged parts back as they were.
	std::unique_ptr<FLayout> Layout;
};

// The engine's cache of ini files, addressed by file name. A file is read from disk the first time
// it is used; Flush writes changed files.
class CORE_API FConfigCacheIni
{
public:
	FConfigCacheIni();
	~FConfigCacheIni();
	FConfigCacheIni(const FConfigCacheIni&) = delete;
	FConfigCacheIni& operator=(const FConfigCacheIni&) = delete;

	// Creates GConfig if needed and names the engine's files: Engine, Game, Editor, Input,
	// EditorPerProjectUserSettings and GameUserSettings (.ini) in GeneratedConfigDir, EditorSettings.ini
	// in UserSettingsDir (GeneratedConfigDir when empty). Drops files cached before.
	static void InitializeConfigSystem(const FString& GeneratedConfigDir, const FString& UserSettingsDir = FString());

	// The cached file, read from disk on first use (an empty file when missing).
	FConfigFile* Find(const FString& Filename);
	// The cached file or nullptr, never reading from disk.
	FConfigFile* FindIfLoaded(const FString& Filename);
	// Reads (again) from disk, dropping unsaved changes; false when the file cannot be read.
	bool LoadFile(const FString& Filename);
	void UnloadFile(const FString& Filename);
	bool IsFileLoaded(const FString& Filename);
	void GetConfigFilenames(TArray<FString>& OutFilenames);

	// Writes the file (all changed files when Filename is empty) now.
	void Flush(bool bRemoveFromCache, const FString& Filename = FString());

	bool GetString(const TCHAR* Section, const TCHAR* Key, FString& Value, const FString& Filename);
	bool GetBool(const TCHAR* Section, const TCHAR* Key, bool& Value, const FString& Filename);
	bool GetInt(const TCHAR* Section, const TCHAR* Key, int32& Value, const FString& Filename);
	bool GetInt64(const TCHAR* Section, const TCHAR* Key, int64& Value, const FString& Filename);
	bool GetFloat(const TCHAR* Section, const TCHAR* Key, float& Value, const FString& Filename);
	bool GetDouble(const TCHAR* Section, const TCHAR* Key, double& Value, const FString& Filename);
	int32 GetArray(const TCHAR* Section, const TCHAR* Key, TArray<FString>& Value, const FString& Filename);
	// "Key=Value" for every entry of the section.
	bool GetSection(const TCHAR* Section, TArray<FString>& Result, const FString& Filename);
	bool DoesSectionExist(const TCHAR* Section, const FString& Filename);

	void SetString(const TCHAR* Section, const TCHAR* Key, const TCHAR* Value, const FString& Filename);
	void SetBool(const TCHAR* Section, const TCHAR* Key, bool Value, const FString& Filename);
	void SetInt(const TCHAR* Section, const TCHAR* Key, int32 Value, const FString& Filename);
	void SetInt64(const TCHAR* Section, const TCHAR* Key, int64 Value, const FString& Filename);
	void SetFloat(const TCHAR* Section, const TCHAR* Key, float Value, const FString& Filename);
	void SetDouble(const TCHAR* Section, const TCHAR* Key, double Value, const FString& Filename);
	void SetArray(const TCHAR* Section, const TCHAR* Key, const TArray<FString>& Value, const FString& Filename);
	bool RemoveKey(const TCHAR* Section, const TCHAR* Key, const FString& Filename);
	void EmptySection(const TCHAR* Section, const FString& Filename);

private:
	std::recursive_mutex Mutex;
	TMap<FString, std::shared_ptr<FConfigFile>> Files;
};

extern CORE_API FConfigCacheIni* GConfig;
extern CORE_API FString GEngineIni;
extern CORE_API FString GGameIni;
extern CORE_API FString GEditorIni;
extern CORE_API FString GInputIni;
extern CORE_API FString GEditorPerProjectIni;
extern CORE_API FString GEditorSettingsIni;
extern CORE_API FString GGameUserSettingsIni;

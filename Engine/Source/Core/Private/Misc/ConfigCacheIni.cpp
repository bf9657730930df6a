/*
 * Reads ini files into ordered key/value sections, edits them in memory and writes them back while
 * keeping untouched sections line for line. FConfigCacheIni maps file names to FConfigFile
 * objects, loads a file on the first Find and forwards typed getters and setters to it under a
 * recursive lock. An FConfigFile holds both the parsed sections and the raw lines it read; setters
 * change the parsed side and mark the section as changed. GenerateText then copies raw lines for
 * unmarked sections and rebuilds marked ones. Edits reach the disk only through Flush or Write.
 */
#include "Misc/ConfigCacheIni.h"

#include "Containers/StringConv.h"
#include "Logging/CoreLogCategories.h"
#include "Misc/CString.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

// Null until InitializeConfigSystem creates it; the same call fills in the file names below.
FConfigCacheIni* GConfig = nullptr;
FString GEngineIni;
FString GGameIni;
FString GEditorIni;
FString GInputIni;
FString GEditorPerProjectIni;
FString GEditorSettingsIni;
FString GGameUserSettingsIni;

namespace
{
	std::string ToUtf8Path(const FString& Path)
	{
		const FTCHARToUTF8 Utf8(*Path, Path.Len());
		return std::string(Utf8.Get(), static_cast<size_t>(Utf8.Length()));
	}

	FString UnquoteValue(const FString& Value)
	{
		if (Value.Len() < 2 || Value[0] != TEXT('"') || Value[Value.Len() - 1] != TEXT('"'))
		{
			return Value;
		}
		FString Result;
		for (int32 Index = 1; Index < Value.Len() - 1; ++Index)
		{
			const TCHAR Char = Value[Index];
			if (Char == TEXT('\\') && Index + 1 < Value.Len() - 1 && (Value[Index + 1] == TEXT('"') || Value[Index + 1] == TEXT('\\')))
			{
				Result.AppendChar(Value[++Index]);
				continue;
			}
			Result.AppendChar(Char);
		}
		return Result;
	}

	// Quotes a value that would not read back as written (surrounding blanks, a leading quote).
	FString QuoteValueIfNeeded(const FString& Value)
	{
		const bool bNeedsQuotes = !Value.IsEmpty()
			&& (FChar::IsWhitespace(Value[0]) || FChar::IsWhitespace(Value[Value.Len() - 1]) || (Value[0] == TEXT('"') && Value.Len() >= 2 && Value[Value.Len() - 1] == TEXT('"')));
		if (!bNeedsQuotes)
		{
			return Value;
		}
		FString Result = TEXT("\"");
		for (const TCHAR Char : Value)
		{
			// Mirrors UnquoteValue: the two characters it unescapes get a backslash here, so a
			// value stored as "a" with its quotes is written as "\"a\"" and reads back unchanged.
			if (Char == TEXT('"') || Char == TEXT('\\'))
			{
				Result.AppendChar(TEXT('\\'));
			}
			Result.AppendChar(Char);
		}
		Result.AppendChar(TEXT('"'));
		return Result;
	}

	FString FormatDouble(double Value)
	{
		return FString::SanitizeFloat(Value);
	}
}

const FString* FConfigSection::Find(const FString& Key) const
{
	// When a key is repeated the first entry wins. The returned pointer goes stale once the
	// entries change.
	for (const FConfigEntry& Entry : Entries)
	{
		if (Entry.Key == Key)
		{
			return &Entry.Value;
		}
	}
	return nullptr;
}

// Appends in entry order without clearing OutValues, so callers reset the array themselves when
// they need to.
void FConfigSection::MultiFind(const FString& Key, TArray<FString>& OutValues) const
{
	for (const FConfigEntry& Entry : Entries)
	{
		if (Entry.Key == Key)
		{
			OutValues.Add(Entry.Value);
		}
	}
}

void FConfigSection::Set(const FString& Key, const FString& Value)
{
	for (int32 Index = 0; Index < Entries.Num(); ++Index)
	{
		// Set leaves a single entry for the key: setting A to 9 in A=1, B=2, A=3 gives A=9, B=2.
		// The inner loop runs backwards so that a removal does not shift entries still to be
		// visited.
		if (Entries[Index].Key == Key)
		{
			Entries[Index].Value = Value;
			// Later values of the key go; the first keeps its place.
			for (int32 Later = Entries.Num() - 1; Later > Index; --Later)
			{
				if (Entries[Later].Key == Key)
				{
					Entries.RemoveAt(Later);
				}
			}
			return;
		}
	}
	Entries.Add({Key, Value});
}

void FConfigSection::SetArray(const FString& Key, const TArray<FString>& Values)
{
	int32 InsertAt = INDEX_NONE;
	// Going backwards leaves InsertAt at the first occurrence, and that index stays right because
	// everything removed lies at or after it. For A, B, A it ends at 0, so the new values go in
	// front of B.
	for (int32 Index = Entries.Num() - 1; Index >= 0; --Index)
	{
		if (Entries[Index].Key == Key)
		{
			InsertAt = Index;
			Entries.RemoveAt(Index);
		}
	}
	if (InsertAt == INDEX_NONE)
	{
		InsertAt = Entries.Num();
	}
	for (const FString& Value : Values)
	{
		// The increment keeps the values in the caller's order. With no values, the key is simply
		// gone.
		Entries.Insert(FConfigEntry{Key, Value}, InsertAt++);
	}
}

int32 FConfigSection::Remove(const FString& Key)
{
	return Entries.RemoveAll([&Key](const FConfigEntry& Entry) { return Entry.Key == Key; });
}

int32 FConfigSection::RemoveValue(const FString& Key, const FString& Value)
{
	// Removes just the first entry matching both key and value, whereas Remove drops every entry
	// of the key.
	for (int32 Index = 0; Index < Entries.Num(); ++Index)
	{
		if (Entries[Index].Key == Key && Entries[Index].Value.Equals(Value, ESearchCase::CaseSensitive))
		{
			Entries.RemoveAt(Index);
			return 1;
		}
	}
	return 0;
}

// Order and letter case both count: the same entries in another order make the sections unequal.
bool FConfigSection::operator==(const FConfigSection& Other) const
{
	if (Entries.Num() != Other.Entries.Num())
	{
		return false;
	}
	for (int32 Index = 0; Index < Entries.Num(); ++Index)
	{
		if (!Entries[Index].Key.Equals(Other.Entries[Index].Key, ESearchCase::CaseSensitive)
			|| !Entries[Index].Value.Equals(Other.Entries[Index].Value, ESearchCase::CaseSensitive))
		{
			return false;
		}
	}
	return true;
}

// The file as it was read, kept beside the parsed sections so that comments, blank lines and odd
// spacing survive a rewrite. A header that occurs twice has two raw sections here but one merged
// entry in Sections.
struct FConfigFile::FLayout
{
	struct FRawSection
	{
		FString Name;
		// The header line and every line up to the next header, as read.
		TArray<FString> Lines;
	};
	// Lines before the first header; they are always written back as read.
	TArray<FString> Preamble;
	TArray<FRawSection> RawSections;
	// Names of sections whose raw lines are out of date and must be rebuilt from their entries.
	TArray<FString> ChangedSections;
	bool bEndsWithNewline = true;
};

FConfigFile::FConfigFile()
	: Layout(std::make_unique<FLayout>())
{
}

// Defined here because unique_ptr can delete FLayout only where the type is complete.
FConfigFile::~FConfigFile() = default;

// The layout is cloned, not shared, so that later edits to one file do not change what the other
// writes.
FConfigFile::FConfigFile(const FConfigFile& Other)
	: Dirty(Other.Dirty)
	, Encoding(Other.Encoding)
	, bUseCrLf(Other.bUseCrLf)
	, SectionOrder(Other.SectionOrder)
	, Sections(Other.Sections)
	, Layout(std::make_unique<FLayout>(*Other.Layout))
{
}

FConfigFile& FConfigFile::operator=(const FConfigFile& Other)
{
	if (this != &Other)
	{
		Dirty = Other.Dirty;
		Encoding = Other.Encoding;
		bUseCrLf = Other.bUseCrLf;
		SectionOrder = Other.SectionOrder;
		Sections = Other.Sections;
		// The clone includes the pending ChangedSections, so unsaved edits in the source are also
		// written correctly from the copy.
		Layout = std::make_unique<FLayout>(*Other.Layout);
	}
	return *this;
}

bool FConfigFile::Read(const FString& Filename)
{
	// Everything is reset before the file is opened, so a missing file leaves an empty, clean
	// object that can still be filled and written.
	SectionOrder.Reset();
	Sections.Reset();
	Layout = std::make_unique<FLayout>();
	Dirty = false;
	Encoding = EConfigFileEncoding::Utf8;
	// Stays in force only when the text has no newline to judge by.
	bUseCrLf = true;

	std::ifstream Stream(ToUtf8Path(Filename), std::ios::binary);
	if (!Stream)
	{
		return false;
	}
	const std::string Bytes((std::istreambuf_iterator<char>(Stream)), std::istreambuf_iterator<char>());
	FString Text;
	if (Bytes.size() >= 2 && static_cast<uint8>(Bytes[0]) == 0xFF && static_cast<uint8>(Bytes[1]) == 0xFE)
	{
		Encoding = EConfigFileEncoding::Utf16LeWithBom;
		TArray<TCHAR> Units;
		// Units are little-endian: bytes 0x41 0x00 give 0x0041. A lone last byte is dropped.
		for (size_t Index = 2; Index + 1 < Bytes.size(); Index += 2)
		{
			Units.Add(static_cast<TCHAR>(static_cast<uint8>(Bytes[Index]) | (static_cast<uint8>(Bytes[Index + 1]) << 8)));
		}
		Text = FString(Units.Num(), Units.GetData());
	}
	else
	{
		// Without a byte order mark the bytes are taken as UTF-8.
		size_t Start = 0;
		if (Bytes.size() >= 3 && static_cast<uint8>(Bytes[0]) == 0xEF && static_cast<uint8>(Bytes[1]) == 0xBB && static_cast<uint8>(Bytes[2]) == 0xBF)
		{
			Encoding = EConfigFileEncoding::Utf8WithBom;
			Start = 3;
		}
		const FUTF8ToTCHAR Decoded(Bytes.data() + Start, static_cast<int32>(Bytes.size() - Start));
		Text = FString(Decoded.Length(), Decoded.Get());
	}
	ProcessInputFileContents(Text);
	return true;
}

// Works in two passes: the first splits the text and notes its newline style, the second fills the
// parsed sections and the raw layout together. It adds to what is already there, so callers start
// from a reset or new object.
void FConfigFile::ProcessInputFileContents(const FString& Contents)
{
	TArray<FString> Lines;
	bool bSawCrLf = false;
	bool bSawLf = false;
	int32 LineStart = 0;
	// Runs one step past the end so that a last line without a newline is kept too. "a\nb" gives
	// "a" and "b"; "a\n" gives "a" and an empty piece that is popped below.
	for (int32 Index = 0; Index <= Contents.Len(); ++Index)
	{
		if (Index == Contents.Len() || Contents[Index] == TEXT('\n'))
		{
			int32 LineEnd = Index;
			if (Index < Contents.Len())
			{
				bSawLf = true;
				if (LineEnd > LineStart && Contents[LineEnd - 1] == TEXT('\r'))
				{
					--LineEnd;
					bSawCrLf = true;
				}
			}
			Lines.Add(Contents.Mid(LineStart, LineEnd - LineStart));
			LineStart = Index + 1;
		}
	}
	// The split leaves one empty piece after a final newline.
	Layout->bEndsWithNewline = Contents.IsEmpty() || (Contents.Len() > 0 && Contents[Contents.Len() - 1] == TEXT('\n'));
	if (Layout->bEndsWithNewline && Lines.Num() > 0)
	{
		Lines.Pop();
	}
	if (bSawLf)
	{
		// One CRLF is enough to choose CRLF for the whole file, so mixed endings become uniform on
		// the next write.
		bUseCrLf = bSawCrLf;
	}

	// Points into Sections. It is fetched anew at each header, and no section is added between
	// headers, so it stays valid for the lines that follow.
	FConfigSection* Current = nullptr;
	for (const FString& Line : Lines)
	{
		const FString Trimmed = Line.TrimStartAndEnd();
		if (Trimmed.Len() >= 2 && Trimmed[0] == TEXT('[') && Trimmed[Trimmed.Len() - 1] == TEXT(']'))
		{
			const FString Name = Trimmed.Mid(1, Trimmed.Len() - 2).TrimStartAndEnd();
			// A repeated header finds the existing section, so its entries are merged with the
			// earlier ones.
			Current = &FindOrAddSection(Name);
			Layout->RawSections.Add({Name, {Line}});
			continue;
		}
		// Lines are stored raw before any filtering, so comments and ignored lines are kept as
		// well.
		if (Layout->RawSections.Num() == 0)
		{
			Layout->Preamble.Add(Line);
		}
		else
		{
			Layout->RawSections.Last().Lines.Add(Line);
		}
		int32 Equals = INDEX_NONE;
		// The split is at the first '=', so "A=b=c" has the value "b=c". A command also needs an
		// '=': a bare "!Key" line has no effect.
		if (!Current || Trimmed.IsEmpty() || Trimmed[0] == TEXT(';') || !Trimmed.FindChar(TEXT('='), Equals))
		{
			continue;
		}
		FString Key = Trimmed.Left(Equals).TrimStartAndEnd();
		const FString Value = UnquoteValue(Trimmed.Mid(Equals + 1).TrimStartAndEnd());
		TCHAR Command = 0;
		// "+Paths=/Game" gives command '+' and key "Paths"; "+-A=1" leaves the key "-A", which is
		// ignored below.
		if (!Key.IsEmpty() && (Key[0] == TEXT('+') || Key[0] == TEXT('-') || Key[0] == TEXT('.') || Key[0] == TEXT('!')))
		{
			Command = Key[0];
			Key = Key.Mid(1).TrimStartAndEnd();
		}
		// A key that would read back as something else (a command, a comment, a header) is ignored.
		if (Key.IsEmpty() || Key[0] == TEXT('+') || Key[0] == TEXT('-') || Key[0] == TEXT('.') || Key[0] == TEXT('!') || Key[0] == TEXT(';')
			|| Key[0] == TEXT('['))
		{
			continue;
		}
		TArray<FString> Existing;
		switch (Command)
		{
		// '+' adds a value only if that exact text is not there yet. A '.' or no prefix goes to
		// the default case, which adds it even when it is a duplicate.
		case TEXT('+'):
			Current->MultiFind(Key, Existing);
			if (!Existing.ContainsByPredicate([&Value](const FString& Item) { return Item.Equals(Value, ESearchCase::CaseSensitive); }))
			{
				Current->Add(Key, Value);
			}
			break;
		case TEXT('-'):
			Current->RemoveValue(Key, Value);
			break;
		// Drops every value of the key, whatever follows the '='.
		case TEXT('!'):
			Current->Remove(Key);
			break;
		default:
			Current->Add(Key, Value);
			break;
		}
	}
}

// Writes the preamble, then the sections in the order they were read, then the ones created in
// memory. Written records which names are done, so that merged sections are not emitted twice.
FString FConfigFile::GenerateText() const
{
	TArray<FString> Out = Layout->Preamble;
	TArray<FString> Written;
	const auto EmitSection = [&Out, this](const FString& Name, bool bBlankAfter)
	{
		Out.Add(FString::Printf(TEXT("[%s]"), *Name));
		// Entries are written in their final state, so a rebuilt section has no comments or
		// command prefixes: "+A=x" comes back as "A=x".
		for (const FConfigEntry& Entry : Sections.FindChecked(Name).GetEntries())
		{
			Out.Add(Entry.Key + TEXT("=") + QuoteValueIfNeeded(Entry.Value));
		}
		if (bBlankAfter)
		{
			Out.Add(FString());
		}
	};
	for (const FLayout::FRawSection& Raw : Layout->RawSections)
	{
		// This is how RemoveSection takes effect: the raw block is still in the layout but its
		// name is no longer in Sections.
		if (!Sections.Contains(Raw.Name))
		{
			continue;
		}
		if (!Layout->ChangedSections.Contains(Raw.Name))
		{
			Out.Append(Raw.Lines);
			Written.AddUnique(Raw.Name);
			continue;
		}
		// The first block of a changed section already received all the merged entries, so later
		// blocks with the same header are left out.
		if (Written.Contains(Raw.Name))
		{
			continue;
		}
		// Keeps the gap before the next header. The count must exceed 1 because the first line is
		// the header itself; several trailing blanks shrink to one.
		const bool bBlankAfter = Raw.Lines.Num() > 1 && Raw.Lines.Last().TrimStartAndEnd().IsEmpty();
		EmitSection(Raw.Name, bBlankAfter);
		Written.Add(Raw.Name);
	}
	// Sections that had no raw block, usually ones added by a setter, go last with a blank line in
	// front.
	for (const FString& Name : SectionOrder)
	{
		if (Written.Contains(Name) || !Sections.Contains(Name))
		{
			continue;
		}
		if (Out.Num() > 0 && !Out.Last().TrimStartAndEnd().IsEmpty())
		{
			Out.Add(FString());
		}
		EmitSection(Name, false);
		Written.Add(Name);
	}
	const TCHAR* Eol = bUseCrLf ? TEXT("\r\n") : TEXT("\n");
	FString Text = FString::Join(Out, Eol);
	// Join puts line ends only between lines, so the final one is added when the source had it.
	if (Out.Num() > 0 && Layout->bEndsWithNewline)
	{
		Text += Eol;
	}
	return Text;
}

bool FConfigFile::Write(const FString& Filename)
{
	const FString Text = GenerateText();
	std::string Bytes;
	if (Encoding == EConfigFileEncoding::Utf16LeWithBom)
	{
		Bytes.push_back(static_cast<char>(0xFF));
		Bytes.push_back(static_cast<char>(0xFE));
		for (const TCHAR Unit : Text)
		{
			Bytes.push_back(static_cast<char>(Unit & 0xFF));
			// Low byte first, matching the mark above: 'A' is written as 0x41 0x00.
			Bytes.push_back(static_cast<char>(Unit >> 8));
		}
	}
	else
	{
		if (Encoding == EConfigFileEncoding::Utf8WithBom)
		{
			Bytes = "\xEF\xBB\xBF";
		}
		const FTCHARToUTF8 Utf8(*Text, Text.Len());
		Bytes.append(Utf8.Get(), static_cast<size_t>(Utf8.Length()));
	}

	const std::filesystem::path Path(ToUtf8Path(Filename));
	std::error_code Error;
	if (Path.has_parent_path())
	{
		// Error is not examined, because a directory that could not be made shows up as a failed
		// open below.
		std::filesystem::create_directories(Path.parent_path(), Error);
	}
	std::ofstream Stream(Path, std::ios::binary | std::ios::trunc);
	// Flush is part of the test because buffered data may fail only then. On failure Dirty stays
	// set, so a later Flush of the cached file tries again.
	if (!Stream || !Stream.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size())) || !Stream.flush())
	{
		UE_LOG(LogConfig, Warning, TEXT("Could not write config file %s"), *Filename);
		return false;
	}
	// What is on disk now is the layout unchanged content keeps.
	FConfigFile Reread;
	// Only the layout is taken from the reparsed text; the parsed sections of this object stay in
	// place. The new layout has no changed sections, so the next write copies the rebuilt blocks
	// as raw lines.
	Reread.ProcessInputFileContents(Text);
	Layout = std::move(Reread.Layout);
	Dirty = false;
	return true;
}

const FConfigSection* FConfigFile::FindSection(const FString& Section) const
{
	return Sections.Find(Section);
}

FConfigSection* FConfigFile::FindSection(const FString& Section)
{
	return Sections.Find(Section);
}

// SectionOrder and Sections must list the same names, so a new section goes into both. Do not hold
// the reference while adding another section, since the map may move its elements.
FConfigSection& FConfigFile::FindOrAddSection(const FString& Section)
{
	if (FConfigSection* Existing = Sections.Find(Section))
	{
		return *Existing;
	}
	SectionOrder.Add(Section);
	return Sections.Add(Section, FConfigSection());
}

bool FConfigFile::RemoveSection(const FString& Section)
{
	if (Sections.Remove(Section) == 0)
	{
		return false;
	}
	// The layout needs no change, as GenerateText skips raw blocks whose section is gone.
	SectionOrder.Remove(Section);
	Dirty = true;
	return true;
}

void FConfigFile::GetSectionNames(TArray<FString>& OutNames) const
{
	OutNames = SectionOrder;
}

bool FConfigFile::IsEmpty() const
{
	return Sections.Num() == 0;
}

// Dirty makes Flush write the file, and ChangedSections makes GenerateText rebuild this section.
// Code that edits entries through the pointer from FindSection must call this itself, or the old
// raw lines are written again.
void FConfigFile::MarkSectionChanged(const FString& Section)
{
	Layout->ChangedSections.AddUnique(Section);
	Dirty = true;
}

bool FConfigFile::GetString(const TCHAR* Section, const TCHAR* Key, FString& Value) const
{
	const FConfigSection* Found = FindSection(Section);
	const FString* Stored = Found ? Found->Find(Key) : nullptr;
	// Value is left alone when the key is missing, so a caller can preload a default. The typed
	// getters below behave the same way.
	if (!Stored)
	{
		return false;
	}
	Value = *Stored;
	return true;
}

bool FConfigFile::GetBool(const TCHAR* Section, const TCHAR* Key, bool& Value) const
{
	FString Text;
	if (!GetString(Section, Key, Text))
	{
		return false;
	}
	// A true result means that the key exists, not that its text was a well-formed value; this
	// holds for the numeric getters too.
	Value = FCString::ToBool(*Text);
	return true;
}

bool FConfigFile::GetInt(const TCHAR* Section, const TCHAR* Key, int32& Value) const
{
	FString Text;
	if (!GetString(Section, Key, Text))
	{
		return false;
	}
	Value = FCString::Atoi(*Text);
	return true;
}

bool FConfigFile::GetInt64(const TCHAR* Section, const TCHAR* Key, int64& Value) const
{
	FString Text;
	if (!GetString(Section, Key, Text))
	{
		return false;
	}
	Value = FCString::Atoi64(*Text);
	return true;
}

bool FConfigFile::GetFloat(const TCHAR* Section, const TCHAR* Key, float& Value) const
{
	FString Text;
	if (!GetString(Section, Key, Text))
	{
		return false;
	}
	Value = FCString::Atof(*Text);
	return true;
}

bool FConfigFile::GetDouble(const TCHAR* Section, const TCHAR* Key, double& Value) const
{
	FString Text;
	if (!GetString(Section, Key, Text))
	{
		return false;
	}
	Value = FCString::Atod(*Text);
	return true;
}

int32 FConfigFile::GetArray(const TCHAR* Section, const TCHAR* Key, TArray<FString>& Value) const
{
	// Unlike the scalar getters, this clears the output even when the section is missing.
	Value.Reset();
	if (const FConfigSection* Found = FindSection(Section))
	{
		Found->MultiFind(Key, Value);
	}
	return Value.Num();
}

void FConfigFile::SetString(const TCHAR* Section, const TCHAR* Key, const TCHAR* Value)
{
	const FString NewValue = Value ? Value : TEXT("");
	FConfigSection* Found = FindSection(Section);
	if (Found)
	{
		TArray<FString> Existing;
		Found->MultiFind(Key, Existing);
		// Storing the same single value again changes nothing, so the file stays clean and the
		// section keeps its comments. A repeated key does not pass this test and is collapsed to
		// one entry by Set.
		if (Existing.Num() == 1 && Existing[0].Equals(NewValue, ESearchCase::CaseSensitive))
		{
			return;
		}
	}
	FindOrAddSection(Section).Set(Key, NewValue);
	MarkSectionChanged(Section);
}

void FConfigFile::SetBool(const TCHAR* Section, const TCHAR* Key, bool Value)
{
	// Like the numeric setters below, this goes through SetString to share its test for unchanged
	// values.
	SetString(Section, Key, Value ? TEXT("True") : TEXT("False"));
}

void FConfigFile::SetInt(const TCHAR* Section, const TCHAR* Key, int32 Value)
{
	SetString(Section, Key, *FString::Printf(TEXT("%d"), Value));
}

void FConfigFile::SetInt64(const TCHAR* Section, const TCHAR* Key, int64 Value)
{
	// The cast makes the argument match %lld whatever type int64 stands for.
	SetString(Section, Key, *FString::Printf(TEXT("%lld"), static_cast<long long>(Value)));
}

void FConfigFile::SetFloat(const TCHAR* Section, const TCHAR* Key, float Value)
{
	SetString(Section, Key, *FormatDouble(Value));
}

void FConfigFile::SetDouble(const TCHAR* Section, const TCHAR* Key, double Value)
{
	SetString(Section, Key, *FormatDouble(Value));
}

void FConfigFile::SetArray(const TCHAR* Section, const TCHAR* Key, const TArray<FString>& Value)
{
	TArray<FString> Existing;
	if (FConfigSection* Found = FindSection(Section))
	{
		Found->MultiFind(Key, Existing);
		bool bSame = Existing.Num() == Value.Num();
		// Values are compared in order, so the same values rearranged count as a change.
		for (int32 Index = 0; bSame && Index < Value.Num(); ++Index)
		{
			bSame = Existing[Index].Equals(Value[Index], ESearchCase::CaseSensitive);
		}
		if (bSame && (Value.Num() > 0 || !Found->Contains(Key)))
		{
			return;
		}
	}
	// An empty array removes the key, yet a missing section is still created and marked.
	FindOrAddSection(Section).SetArray(Key, Value);
	MarkSectionChanged(Section);
}

bool FConfigFile::RemoveKey(const TCHAR* Section, const TCHAR* Key)
{
	FConfigSection* Found = FindSection(Section);
	if (!Found || Found->Remove(Key) == 0)
	{
		return false;
	}
	// The section itself remains even when its last key goes, so its header is still written.
	MarkSectionChanged(Section);
	return true;
}

void FConfigFile::EmptySection(const TCHAR* Section)
{
	FConfigSection* Found = FindSection(Section);
	// An already empty section is not marked, which leaves any comments under its header in place.
	if (!Found || Found->Num() == 0)
	{
		return;
	}
	*Found = FConfigSection();
	MarkSectionChanged(Section);
}

FConfigCacheIni::FConfigCacheIni() = default;
FConfigCacheIni::~FConfigCacheIni() = default;

// May be called again: the GConfig object is kept, but all loaded files are dropped with their
// unsaved edits, and pointers obtained from Find become invalid.
void FConfigCacheIni::InitializeConfigSystem(const FString& GeneratedConfigDir, const FString& UserSettingsDir)
{
	if (!GConfig)
	{
		GConfig = new FConfigCacheIni();
	}
	{
		std::lock_guard<std::recursive_mutex> Lock(GConfig->Mutex);
		GConfig->Files.Reset();
	}
	// Only EditorSettings.ini lives in the user directory, which falls back to the generated one
	// when empty.
	const FString UserDir = UserSettingsDir.IsEmpty() ? GeneratedConfigDir : UserSettingsDir;
	GEngineIni = GeneratedConfigDir / TEXT("Engine.ini");
	GGameIni = GeneratedConfigDir / TEXT("Game.ini");
	GEditorIni = GeneratedConfigDir / TEXT("Editor.ini");
	GInputIni = GeneratedConfigDir / TEXT("Input.ini");
	GEditorPerProjectIni = GeneratedConfigDir / TEXT("EditorPerProjectUserSettings.ini");
	GGameUserSettingsIni = GeneratedConfigDir / TEXT("GameUserSettings.ini");
	GEditorSettingsIni = UserDir / TEXT("EditorSettings.ini");
}

FConfigFile* FConfigCacheIni::Find(const FString& Filename)
{
	if (Filename.IsEmpty())
	{
		return nullptr;
	}
	// The mutex is recursive because the forwarding methods already hold it when they call Find.
	// It guards the lookup only, not what a caller later does with the returned pointer.
	std::lock_guard<std::recursive_mutex> Lock(Mutex);
	if (std::shared_ptr<FConfigFile>* Existing = Files.Find(Filename))
	{
		return Existing->get();
	}
	std::shared_ptr<FConfigFile> File = std::make_shared<FConfigFile>();
	// The result is ignored on purpose of caching: a missing file is stored as an empty one, so
	// the disk is not tried again and a setter followed by Flush can create it.
	File->Read(Filename);
	Files.Add(Filename, File);
	return File.get();
}

// Never touches the disk, unlike Find, so null means that the file is not in the cache.
FConfigFile* FConfigCacheIni::FindIfLoaded(const FString& Filename)
{
	std::lock_guard<std::recursive_mutex> Lock(Mutex);
	std::shared_ptr<FConfigFile>* Existing = Files.Find(Filename);
	return Existing ? Existing->get() : nullptr;
}

bool FConfigCacheIni::LoadFile(const FString& Filename)
{
	std::lock_guard<std::recursive_mutex> Lock(Mutex);
	std::shared_ptr<FConfigFile> File = std::make_shared<FConfigFile>();
	// Reads from disk even when the file is cached. The cached content is then replaced, unsaved
	// edits included, and a failed read leaves it empty.
	const bool bRead = File->Read(Filename);
	if (std::shared_ptr<FConfigFile>* Existing = Files.Find(Filename))
	{
		// Keep the object so that pointers handed out earlier see the new content.
		**Existing = *File;
		return bRead;
	}
	Files.Add(Filename, File);
	return bRead;
}

void FConfigCacheIni::UnloadFile(const FString& Filename)
{
	std::lock_guard<std::recursive_mutex> Lock(Mutex);
	// Nothing is written here; call Flush first to keep edits. The cache's reference to the file
	// is released, so pointers from Find must not be used afterwards.
	Files.Remove(Filename);
}

bool FConfigCacheIni::IsFileLoaded(const FString& Filename)
{
	std::lock_guard<std::recursive_mutex> Lock(Mutex);
	return Files.Contains(Filename);
}

void FConfigCacheIni::GetConfigFilenames(TArray<FString>& OutFilenames)
{
	std::lock_guard<std::recursive_mutex> Lock(Mutex);
	Files.GenerateKeyArray(OutFilenames);
}

void FConfigCacheIni::Flush(bool bRemoveFromCache, const FString& Filename)
{
	std::lock_guard<std::recursive_mutex> Lock(Mutex);
	// Names are collected first because removing entries while walking the map would disturb the
	// iteration. An empty Filename selects every loaded file, and a name that is not cached
	// selects none.
	TArray<FString> Names;
	if (Filename.IsEmpty())
	{
		Files.GenerateKeyArray(Names);
	}
	else if (Files.Contains(Filename))
	{
		Names.Add(Filename);
	}
	for (const FString& Name : Names)
	{
		FConfigFile& File = *Files.FindChecked(Name);
		// Clean files are skipped, so a file that was only read is not rewritten.
		if (File.Dirty)
		{
			File.Write(Name);
		}
		if (bRemoveFromCache)
		{
			Files.Remove(Name);
		}
	}
}

// The lock is held from Find until the getter is done, so another thread cannot unload the file in
// between through this class. Find returns null only for an empty file name, and the getter then
// reports false.
#define CONFIG_FORWARD_GET(Type, Getter) \
	bool FConfigCacheIni::Getter(const TCHAR* Section, const TCHAR* Key, Type& Value, const FString& Filename) \
	{ \
		std::lock_guard<std::recursive_mutex> Lock(Mutex); \
		FConfigFile* File = Find(Filename); \
		return File && File->Getter(Section, Key, Value); \
	}
CONFIG_FORWARD_GET(FString, GetString)
CONFIG_FORWARD_GET(bool, GetBool)
CONFIG_FORWARD_GET(int32, GetInt)
CONFIG_FORWARD_GET(int64, GetInt64)
CONFIG_FORWARD_GET(float, GetFloat)
CONFIG_FORWARD_GET(double, GetDouble)
#undef CONFIG_FORWARD_GET

#define CONFIG_FORWARD_SET(Type, Setter) \
	void FConfigCacheIni::Setter(const TCHAR* Section, const TCHAR* Key, Type Value, const FString& Filename) \
	{ \
		std::lock_guard<std::recursive_mutex> Lock(Mutex); \
		if (FConfigFile* File = Find(Filename)) \
		{ \
			File->Setter(Section, Key, Value); \
		} \
	}
CONFIG_FORWARD_SET(const TCHAR*, SetString)
CONFIG_FORWARD_SET(bool, SetBool)
CONFIG_FORWARD_SET(int32, SetInt)
CONFIG_FORWARD_SET(int64, SetInt64)
CONFIG_FORWARD_SET(float, SetFloat)
CONFIG_FORWARD_SET(double, SetDouble)
CONFIG_FORWARD_SET(const TArray<FString>&, SetArray)
#undef CONFIG_FORWARD_SET

int32 FConfigCacheIni::GetArray(const TCHAR* Section, const TCHAR* Key, TArray<FString>& Value, const FString& Filename)
{
	// Written out instead of using the macro because it returns a count and must clear Value when
	// there is no file.
	std::lock_guard<std::recursive_mutex> Lock(Mutex);
	FConfigFile* File = Find(Filename);
	if (!File)
	{
		Value.Reset();
		return 0;
	}
	return File->GetArray(Section, Key, Value);
}

bool FConfigCacheIni::GetSection(const TCHAR* Section, TArray<FString>& Result, const FString& Filename)
{
	std::lock_guard<std::recursive_mutex> Lock(Mutex);
	Result.Reset();
	FConfigFile* File = Find(Filename);
	const FConfigSection* Found = File ? File->FindSection(Section) : nullptr;
	// False means that there is no such section; an existing one without entries gives true and an
	// empty Result.
	if (!Found)
	{
		return false;
	}
	for (const FConfigEntry& Entry : Found->GetEntries())
	{
		// The value is the parsed one, without the quotes it may have in the file.
		Result.Add(Entry.Key + TEXT("=") + Entry.Value);
	}
	return true;
}

bool FConfigCacheIni::DoesSectionExist(const TCHAR* Section, const FString& Filename)
{
	std::lock_guard<std::recursive_mutex> Lock(Mutex);
	// Even this query loads the file if it is not cached yet.
	FConfigFile* File = Find(Filename);
	return File && File->FindSection(Section) != nullptr;
}

bool FConfigCacheIni::RemoveKey(const TCHAR* Section, const TCHAR* Key, const FString& Filename)
{
	std::lock_guard<std::recursive_mutex> Lock(Mutex);
	FConfigFile* File = Find(Filename);
	return File && File->RemoveKey(Section, Key);
}

void FConfigCacheIni::EmptySection(const TCHAR* Section, const FString& Filename)
{
	// Held across the lookup and the edit, as in the forwarding setters.
	std::lock_guard<std::recursive_mutex> Lock(Mutex);
	if (FConfigFile* File = Find(Filename))
	{
		File->EmptySection(Section);
	}
}

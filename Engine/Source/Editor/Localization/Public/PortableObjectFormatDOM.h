#pragma once

#include "CoreMinimal.h"
#include "Templates/SharedPointer.h"

// A gettext PO document: a header entry and translation entries, written and read as PO text.
// Strings in the document are plain text; PO escaping (backslash, quote, tab, line breaks) is
// applied when writing and removed when reading. Entries are identified by msgctxt, msgid and
// msgid_plural together.

class LOCALIZATION_API FPortableObjectEntryKey
{
public:
	FPortableObjectEntryKey() = default;
	FPortableObjectEntryKey(const FString& InMsgId, const FString& InMsgIdPlural, const FString& InMsgCtxt) : MsgId(InMsgId), MsgIdPlural(InMsgIdPlural), MsgCtxt(InMsgCtxt) {}

	bool operator==(const FPortableObjectEntryKey& Other) const
	{
		return MsgId.Equals(Other.MsgId, ESearchCase::CaseSensitive) && MsgIdPlural.Equals(Other.MsgIdPlural, ESearchCase::CaseSensitive) &&
			MsgCtxt.Equals(Other.MsgCtxt, ESearchCase::CaseSensitive);
	}

	FString MsgId;
	FString MsgIdPlural;
	FString MsgCtxt;
};

class LOCALIZATION_API FPortableObjectEntry : public FPortableObjectEntryKey
{
public:
	void AddExtractedComment(const FString& Comment) { ExtractedComments.AddUnique(Comment); }
	void AddTranslatorComment(const FString& Comment) { TranslatorComments.AddUnique(Comment); }
	void AddReference(const FString& Reference) { ReferenceComments.AddUnique(Reference); }
	void AddFlag(const FString& Flag) { Flags.AddUnique(Flag); }
	bool HasFlag(const FString& Flag) const { return Flags.Contains(Flag); }
	FString ToString() const;

	// One translation, or one per plural form.
	TArray<FString> MsgStr;
	TArray<FString> ExtractedComments;
	TArray<FString> TranslatorComments;
	TArray<FString> ReferenceComments;
	TArray<FString> Flags;
};

// The header entry: comments above it and "Key: Value" fields in order.
class LOCALIZATION_API FPortableObjectHeader
{
public:
	void SetEntryValue(const FString& Key, const FString& Value);
	FString GetEntryValue(const FString& Key) const;
	bool HasEntry(const FString& Key) const;
	void Clear();
	FString ToString() const;

	TArray<FString> Comments;
	TArray<TPair<FString, FString>> HeaderEntries;
};

class LOCALIZATION_API FPortableObjectFormatDOM
{
public:
	FPortableObjectFormatDOM() = default;
	FPortableObjectFormatDOM(const FString& LanguageCode, const FString& InProjectName) : Language(LanguageCode), ProjectName(InProjectName) {}

	// The standard header: project, dates, language, MIME fields and plural forms.
	void CreateNewHeader(const FString& CopyrightNotice = FString());
	// False for an empty code. Updates the header's language when it has one.
	bool SetLanguage(const FString& LanguageCode, const FString& PluralForms = FString());
	const FString& GetLanguage() const { return Language; }
	void SetProjectName(const FString& InProjectName) { ProjectName = InProjectName; }
	const FString& GetProjectName() const { return ProjectName; }

	// False when an entry with the same identity is already there. The identity of an added entry
	// stays as it was added; lookups go through a hash of it.
	bool AddEntry(const TSharedRef<FPortableObjectEntry>& Entry);
	TSharedPtr<FPortableObjectEntry> FindEntry(const FPortableObjectEntryKey& Key) const;
	// By msgctxt, then msgid, then msgid_plural (code unit order).
	void SortEntries();
	int32 GetNumEntries() const { return Entries.Num(); }
	const TArray<TSharedPtr<FPortableObjectEntry>>& GetEntries() const { return Entries; }

	FString ToString() const;
	// Replaces the document with the parsed text; false with "Line <n>: <fault>" on malformed text.
	bool FromString(const FString& Text, FText* OutErrorMsg = nullptr);

	FPortableObjectHeader Header;

private:
	FString Language;
	FString ProjectName;
	TArray<TSharedPtr<FPortableObjectEntry>> Entries;
	// The entries by a case-sensitive hash of their identity.
	TMap<uint32, TArray<TSharedPtr<FPortableObjectEntry>>> EntriesByHash;
};

// The engine's mapping of localized texts onto PO entries: namespace and key in msgctxt
// ("Namespace,Key", with "," and "\" escaped by a backslash inside each part), the source in
// msgid and the translation as the one msgstr; the key is also kept as the extracted comment
// "Key:\t<key>".
namespace PortableObjectPipeline
{
	LOCALIZATION_API FString ConditionIdentityForPOMsgCtxt(const FString& Namespace, const FString& Key);
	LOCALIZATION_API void ParsePOMsgCtxtForIdentity(const FString& MsgCtxt, FString& OutNamespace, FString& OutKey);
	LOCALIZATION_API FString GetConditionedKeyForExtractedComment(const FString& Key);
	LOCALIZATION_API void PopulateBasicPOFileEntry(FPortableObjectEntry& Entry, const FString& Namespace, const FString& Key, const FString& SourceString, const FString& Translation);
	// False when the entry has no msgctxt.
	LOCALIZATION_API bool ParseBasicPOFileEntry(const FPortableObjectEntry& Entry, FString& OutNamespace, FString& OutKey, FString& OutSourceString, FString& OutTranslation);
	// Text to PO string content and back.
	LOCALIZATION_API FString ConditionArchiveStrForPO(const FString& Text);
	LOCALIZATION_API FString ConditionPOStringForArchive(const FString& Text);
}

/*
 * Converts between PO text and a document made of a header and a list of entries. Writing goes
 * through the ToString methods, which escape each string onto one line; reading goes through a
 * line-by-line reader that fills one pending entry and hands it to the document when a blank line,
 * a following entry or the end of the text closes it. The document keeps its entries twice, in a
 * list for order and in hash buckets for lookup, and AddEntry keeps the two in step and refuses
 * duplicates. Namespace and key travel together in msgctxt, joined by a comma.
 */
#include "PortableObjectFormatDOM.h"

#include "Algo/Sort.h"
#include "Misc/DateTime.h"

namespace
{
	// One PO string on one line: "..." with escapes.
	FString Quoted(const FString& Text)
	{
		return TEXT("\"") + PortableObjectPipeline::ConditionArchiveStrForPO(Text) + TEXT("\"");
	}

	void AppendKeyword(FString& Out, const TCHAR* Keyword, const FString& Value)
	{
		Out += Keyword;
		Out += TEXT(" ");
		Out += Quoted(Value);
		Out += TEXT("\n");
	}

	bool StartsWithWord(const FString& Line, const TCHAR* Word, FString& OutRest)
	{
		const int32 Length = FCString::Strlen(Word);
		// The word must be followed by a blank, so "msgid" does not match a "msgid_plural" line. A
		// line holding the word alone is refused too, before Line[Length] could be read past its
		// end.
		if (!Line.StartsWith(Word, ESearchCase::CaseSensitive) || Line.Len() == Length || (Line[Length] != TEXT(' ') && Line[Length] != TEXT('\t')))
		{
			return false;
		}
		OutRest = Line.Mid(Length).TrimStartAndEnd();
		return true;
	}

	// Reads a quoted PO string; false when it is not one.
	bool ReadQuoted(const FString& Text, FString& Out)
	{
		// Two characters at least, so that a lone quote does not serve as both the opening and the
		// closing one.
		if (Text.Len() < 2 || Text[0] != TEXT('"') || Text[Text.Len() - 1] != TEXT('"'))
		{
			return false;
		}
		// A quote inside must be escaped.
		const FString Inner = Text.Mid(1, Text.Len() - 2);
		for (int32 Index = 0; Index < Inner.Len(); ++Index)
		{
			if (Inner[Index] == TEXT('\\'))
			{
				// Steps over the escaped character. A backslash at the very end would have escaped
				// the closing quote, so the string is not closed and is refused.
				++Index;
				if (Index >= Inner.Len())
				{
					return false;
				}
			}
			else if (Inner[Index] == TEXT('"'))
			{
				return false;
			}
		}
		Out = PortableObjectPipeline::ConditionPOStringForArchive(Inner);
		return true;
	}

	FString Escaped(const FString& Part)
	{
		FString Out;
		for (const TCHAR Char : Part)
		{
			// The backslash is escaped as well as the comma, so that a part ending in a backslash
			// does not hide the separator after it.
			if (Char == TEXT(',') || Char == TEXT('\\'))
			{
				Out.AppendChar(TEXT('\\'));
			}
			Out.AppendChar(Char);
		}
		return Out;
	}
}

FString PortableObjectPipeline::ConditionArchiveStrForPO(const FString& Text)
{
	FString Out;
	Out.Reserve(Text.Len());
	for (const TCHAR Char : Text)
	{
		switch (Char)
		{
		case TEXT('\\'): Out += TEXT("\\\\"); break;
		case TEXT('"'): Out += TEXT("\\\""); break;
		case TEXT('\n'): Out += TEXT("\\n"); break;
		case TEXT('\r'): Out += TEXT("\\r"); break;
		case TEXT('\t'): Out += TEXT("\\t"); break;
		default: Out.AppendChar(Char); break;
		}
	}
	return Out;
}

// Undoes ConditionArchiveStrForPO in one pass from left to right. Two backslashes followed by n
// become a backslash and an n; separate replacements could mistake the second backslash and the n
// for a line break.
FString PortableObjectPipeline::ConditionPOStringForArchive(const FString& Text)
{
	FString Out;
	Out.Reserve(Text.Len());
	for (int32 Index = 0; Index < Text.Len(); ++Index)
	{
		const TCHAR Char = Text[Index];
		// A backslash at the end has nothing to escape and is kept.
		if (Char != TEXT('\\') || Index + 1 >= Text.Len())
		{
			Out.AppendChar(Char);
			continue;
		}
		const TCHAR Next = Text[++Index];
		switch (Next)
		{
		case TEXT('n'): Out.AppendChar(TEXT('\n')); break;
		case TEXT('r'): Out.AppendChar(TEXT('\r')); break;
		case TEXT('t'): Out.AppendChar(TEXT('\t')); break;
		// Covers the escaped quote and backslash. An unknown escape loses its backslash and keeps
		// its character.
		default: Out.AppendChar(Next); break;
		}
	}
	return Out;
}

FString PortableObjectPipeline::ConditionIdentityForPOMsgCtxt(const FString& Namespace, const FString& Key)
{
	// Namespace "A,B" with key "C" gives A\,B,C, where only the unescaped comma separates.
	return Escaped(Namespace) + TEXT(",") + Escaped(Key);
}

void PortableObjectPipeline::ParsePOMsgCtxtForIdentity(const FString& MsgCtxt, FString& OutNamespace, FString& OutKey)
{
	OutNamespace.Empty();
	OutKey.Empty();
	// Characters go to the namespace until the first unescaped comma and to the key after it.
	// Without such a comma the whole text is the namespace and the key stays empty.
	FString* Part = &OutNamespace;
	for (int32 Index = 0; Index < MsgCtxt.Len(); ++Index)
	{
		const TCHAR Char = MsgCtxt[Index];
		if (Char == TEXT('\\') && Index + 1 < MsgCtxt.Len())
		{
			Part->AppendChar(MsgCtxt[++Index]);
		}
		else if (Char == TEXT(',') && Part == &OutNamespace)
		{
			// Happens once. Further unescaped commas belong to the key: "Menu,a,b" gives "Menu"
			// and "a,b".
			Part = &OutKey;
		}
		else
		{
			Part->AppendChar(Char);
		}
	}
}

FString PortableObjectPipeline::GetConditionedKeyForExtractedComment(const FString& Key)
{
	return TEXT("Key:\t") + Key;
}

void PortableObjectPipeline::PopulateBasicPOFileEntry(FPortableObjectEntry& Entry, const FString& Namespace, const FString& Key, const FString& SourceString, const FString& Translation)
{
	Entry.MsgCtxt = ConditionIdentityForPOMsgCtxt(Namespace, Key);
	Entry.MsgId = SourceString;
	// Leaves exactly one translation, whatever the entry held before. Comments already on the
	// entry and its plural msgid are not cleared.
	Entry.MsgStr.Reset();
	Entry.MsgStr.Add(Translation);
	Entry.AddExtractedComment(GetConditionedKeyForExtractedComment(Key));
}

bool PortableObjectPipeline::ParseBasicPOFileEntry(const FPortableObjectEntry& Entry, FString& OutNamespace, FString& OutKey, FString& OutSourceString, FString& OutTranslation)
{
	// Without a msgctxt there is no identity to recover. The outputs are left untouched in that
	// case.
	if (Entry.MsgCtxt.IsEmpty())
	{
		return false;
	}
	ParsePOMsgCtxtForIdentity(Entry.MsgCtxt, OutNamespace, OutKey);
	OutSourceString = Entry.MsgId;
	// Only the first form is returned; further plural forms are ignored.
	OutTranslation = Entry.MsgStr.IsEmpty() ? FString() : Entry.MsgStr[0];
	return true;
}

FString FPortableObjectEntry::ToString() const
{
	FString Out;
	for (const FString& Comment : TranslatorComments)
	{
		Out += TEXT("# ") + Comment + TEXT("\n");
	}
	for (const FString& Comment : ExtractedComments)
	{
		// A comment is one line: its line breaks are written as escapes and read back.
		Out += TEXT("#. ") + Comment.Replace(TEXT("\n"), TEXT("\\n")).Replace(TEXT("\r"), TEXT("\\r")) + TEXT("\n");
	}
	for (const FString& Reference : ReferenceComments)
	{
		Out += TEXT("#: ") + Reference + TEXT("\n");
	}
	if (!Flags.IsEmpty())
	{
		Out += TEXT("#, ") + FString::Join(Flags, TEXT(", ")) + TEXT("\n");
	}
	if (!MsgCtxt.IsEmpty())
	{
		AppendKeyword(Out, TEXT("msgctxt"), MsgCtxt);
	}
	AppendKeyword(Out, TEXT("msgid"), MsgId);
	if (!MsgIdPlural.IsEmpty())
	{
		AppendKeyword(Out, TEXT("msgid_plural"), MsgIdPlural);
		// Writes at least msgstr[0], even with no translation, because the reader refuses an entry
		// without a msgstr. Two forms give msgstr[0] and msgstr[1], in the order the reader
		// demands.
		for (int32 Index = 0; Index < FMath::Max(MsgStr.Num(), 1); ++Index)
		{
			AppendKeyword(Out, *FString::Printf(TEXT("msgstr[%d]"), Index), MsgStr.IsValidIndex(Index) ? MsgStr[Index] : FString());
		}
	}
	else
	{
		AppendKeyword(Out, TEXT("msgstr"), MsgStr.IsEmpty() ? FString() : MsgStr[0]);
	}
	return Out;
}

void FPortableObjectHeader::SetEntryValue(const FString& Key, const FString& Value)
{
	// Replaces a value in place, so the order in which fields were first added is the order they
	// are written in. FString's == ignores case, so "language" finds "Language".
	for (TPair<FString, FString>& Entry : HeaderEntries)
	{
		if (Entry.Key == Key)
		{
			Entry.Value = Value;
			return;
		}
	}
	HeaderEntries.Add(TPair<FString, FString>(Key, Value));
}

FString FPortableObjectHeader::GetEntryValue(const FString& Key) const
{
	for (const TPair<FString, FString>& Entry : HeaderEntries)
	{
		if (Entry.Key == Key)
		{
			return Entry.Value;
		}
	}
	// A missing field and a field with an empty value look the same here; HasEntry tells them
	// apart.
	return FString();
}

bool FPortableObjectHeader::HasEntry(const FString& Key) const
{
	for (const TPair<FString, FString>& Entry : HeaderEntries)
	{
		if (Entry.Key == Key)
		{
			return true;
		}
	}
	return false;
}

void FPortableObjectHeader::Clear()
{
	Comments.Empty();
	HeaderEntries.Empty();
}

FString FPortableObjectHeader::ToString() const
{
	FString Out;
	for (const FString& Comment : Comments)
	{
		Out += TEXT("# ") + Comment + TEXT("\n");
	}
	// The header is written as an entry with an empty msgid, which is how the reader recognizes
	// it.
	Out += TEXT("msgid \"\"\nmsgstr \"\"\n");
	for (const TPair<FString, FString>& Entry : HeaderEntries)
	{
		// Each field becomes a continuation string of that msgstr, such as "Language: de\n". The
		// escaped line break at its end is what ReadHeader splits on.
		Out += Quoted(Entry.Key + TEXT(": ") + Entry.Value + TEXT("\n")) + TEXT("\n");
	}
	return Out;
}

void FPortableObjectFormatDOM::CreateNewHeader(const FString& CopyrightNotice)
{
	// Drops all earlier comments and fields. The project name and language are copied as they
	// stand, so set them before this call.
	Header.Clear();
	Header.Comments.Add(FString::Printf(TEXT("%s %s translation."), *ProjectName, *Language));
	if (!CopyrightNotice.IsEmpty())
	{
		Header.Comments.Add(CopyrightNotice);
	}
	// Taken once so that both dates agree.
	const FString Now = FDateTime::UtcNow().ToString(TEXT("%Y-%m-%d %H:%M"));
	Header.SetEntryValue(TEXT("Project-Id-Version"), ProjectName);
	Header.SetEntryValue(TEXT("POT-Creation-Date"), Now);
	Header.SetEntryValue(TEXT("PO-Revision-Date"), Now);
	Header.SetEntryValue(TEXT("Language-Team"), FString());
	Header.SetEntryValue(TEXT("Language"), Language);
	Header.SetEntryValue(TEXT("MIME-Version"), TEXT("1.0"));
	Header.SetEntryValue(TEXT("Content-Type"), TEXT("text/plain; charset=UTF-8"));
	Header.SetEntryValue(TEXT("Content-Transfer-Encoding"), TEXT("8bit"));
	// This two-form rule is written for every language. SetLanguage replaces it when given plural
	// forms.
	Header.SetEntryValue(TEXT("Plural-Forms"), TEXT("nplurals=2; plural=(n != 1);"));
}

bool FPortableObjectFormatDOM::SetLanguage(const FString& LanguageCode, const FString& PluralForms)
{
	if (LanguageCode.IsEmpty())
	{
		return false;
	}
	Language = LanguageCode;
	// The header's language is only updated if the field exists, so an empty header stays without
	// one. Plural forms, in contrast, are added when missing.
	if (Header.HasEntry(TEXT("Language")))
	{
		Header.SetEntryValue(TEXT("Language"), LanguageCode);
	}
	if (!PluralForms.IsEmpty())
	{
		Header.SetEntryValue(TEXT("Plural-Forms"), PluralForms);
	}
	return true;
}

namespace
{
	// FNV-1a over the code units of msgctxt, msgid and msgid_plural, each closed by a separator.
	uint32 IdentityHash(const FPortableObjectEntryKey& Key)
	{
		uint32 Hash = 2166136261u;
		for (const FString* Part : {&Key.MsgCtxt, &Key.MsgId, &Key.MsgIdPlural})
		{
			for (const TCHAR Unit : *Part)
			{
				Hash = (Hash ^ uint32(Unit)) * 16777619u;
			}
			// The separator lies above any 16-bit code unit, so it cannot be confused with text.
			// It keeps "ab" plus "c" apart from "a" plus "bc".
			Hash = (Hash ^ 0x10000u) * 16777619u;
		}
		return Hash;
	}
}

bool FPortableObjectFormatDOM::AddEntry(const TSharedRef<FPortableObjectEntry>& Entry)
{
	if (FindEntry(*Entry))
	{
		return false;
	}
	Entries.Add(Entry);
	// The bucket is chosen from the msgctxt, msgid and plural msgid as they are now. Changing one
	// of them on an added entry would leave it in the wrong bucket, where FindEntry cannot find
	// it.
	EntriesByHash.FindOrAdd(IdentityHash(*Entry)).Add(Entry);
	return true;
}

TSharedPtr<FPortableObjectEntry> FPortableObjectFormatDOM::FindEntry(const FPortableObjectEntryKey& Key) const
{
	if (const TArray<TSharedPtr<FPortableObjectEntry>>* Candidates = EntriesByHash.Find(IdentityHash(Key)))
	{
		// Different identities can share a hash, so the full comparison decides.
		for (const TSharedPtr<FPortableObjectEntry>& Entry : *Candidates)
		{
			if (*Entry == Key)
			{
				return Entry;
			}
		}
	}
	return nullptr;
}

void FPortableObjectFormatDOM::SortEntries()
{
	Algo::Sort(Entries, [](const TSharedPtr<FPortableObjectEntry>& A, const TSharedPtr<FPortableObjectEntry>& B) {
		// Compares msgctxt first, then msgid, then the plural msgid; a nonzero result settles the
		// order. The hash buckets need no update, since they hold pointers to entries and not
		// positions.
		if (const int32 Ctxt = A->MsgCtxt.Compare(B->MsgCtxt, ESearchCase::CaseSensitive))
		{
			return Ctxt < 0;
		}
		if (const int32 Id = A->MsgId.Compare(B->MsgId, ESearchCase::CaseSensitive))
		{
			return Id < 0;
		}
		return A->MsgIdPlural.Compare(B->MsgIdPlural, ESearchCase::CaseSensitive) < 0;
	});
}

FString FPortableObjectFormatDOM::ToString() const
{
	FString Out = Header.ToString();
	for (const TSharedPtr<FPortableObjectEntry>& Entry : Entries)
	{
		// The blank line before each entry is what makes the reader close the one before it.
		Out += TEXT("\n") + Entry->ToString();
	}
	return Out;
}

namespace
{
	// Reads PO text entry by entry.
	class FPortableObjectReader
	{
	public:
		FPortableObjectReader(FPortableObjectFormatDOM& InDocument, FText* InErrorMsg) : Document(InDocument), ErrorMsg(InErrorMsg) {}

		bool Read(const FString& Text)
		{
			TArray<FString> Lines;
			// Empty lines are kept, because they end entries and because the line numbers in error
			// messages count them.
			Text.ParseIntoArrayLines(Lines, false);
			for (int32 Index = 0; Index < Lines.Num(); ++Index)
			{
				LineNumber = Index + 1;
				if (!ReadLine(Lines[Index].TrimStartAndEnd()))
				{
					return false;
				}
			}
			// The last entry may end with the text, without a blank line after it.
			return FinishEntry();
		}

	private:
		enum class EField
		{
			None,
			MsgCtxt,
			MsgId,
			MsgIdPlural,
			MsgStr,
		};

		// Returns false in every case, so callers can report and stop in one statement. The
		// message is optional.
		bool Fail(const FString& Fault, int32 Line = INDEX_NONE)
		{
			if (ErrorMsg)
			{
				*ErrorMsg = FText::FromString(FString::Printf(TEXT("Line %d: %s"), Line == INDEX_NONE ? LineNumber : Line, *Fault));
			}
			return false;
		}

		void BeginEntry()
		{
			// Only the first line of an entry sets EntryLine. Later calls for the same entry
			// change nothing.
			if (!bInEntry)
			{
				bInEntry = true;
				EntryLine = LineNumber;
			}
		}

		bool ReadLine(const FString& Line)
		{
			if (Line.IsEmpty())
			{
				return FinishEntry();
			}
			FString Rest;
			// "#~" lines hold an obsolete entry that a merge kept: a comment to a reader. They end a
			// complete entry before them; the comments and flags that lead them belong to them too.
			if (Line.StartsWith(TEXT("#~"), ESearchCase::CaseSensitive))
			{
				if (bHasIdentity && !FinishEntry())
				{
					return false;
				}
				BeginEntry();
				bObsolete = true;
				// A quoted line straight after an obsolete one has no field to continue and is
				// reported as a fault.
				Field = EField::None;
				return true;
			}
			if (Line.StartsWith(TEXT("#")))
			{
				// Comments lead an entry, so one that comes after a msgid closes the entry before
				// it. If that entry has no msgstr yet, reading fails.
				if (bHasIdentity)
				{
					if (!FinishEntry())
					{
						return false;
					}
				}
				BeginEntry();
				ReadComment(Line);
				return true;
			}
			if (Line[0] == TEXT('"'))
			{
				FString Value;
				// Continuation strings are appended to the field last started, so a long value may
				// span many lines.
				if (Field == EField::None || !ReadQuoted(Line, Value))
				{
					return Fail(TEXT("a string continues no field"));
				}
				*CurrentValue() += Value;
				return true;
			}
			struct FKeyword
			{
				const TCHAR* Word;
				EField Field;
			};
			const FKeyword Keywords[] = {{TEXT("msgctxt"), EField::MsgCtxt}, {TEXT("msgid_plural"), EField::MsgIdPlural}, {TEXT("msgid"), EField::MsgId}, {TEXT("msgstr"), EField::MsgStr}};
			for (const FKeyword& Keyword : Keywords)
			{
				if (StartsWithWord(Line, Keyword.Word, Rest))
				{
					return StartField(Keyword.Field, INDEX_NONE, Rest);
				}
			}
			if (Line.StartsWith(TEXT("msgstr["), ESearchCase::CaseSensitive))
			{
				int32 Close = INDEX_NONE;
				// The prefix "msgstr[" is 7 characters long, so a bracket at 7 means an empty
				// index. In msgstr[1] the bracket is at 8 and Mid(7, 1) gives "1".
				if (!Line.FindChar(TEXT(']'), Close) || Close <= 7)
				{
					return Fail(TEXT("malformed plural index"));
				}
				const FString Number = Line.Mid(7, Close - 7);
				if (!Number.IsNumeric() || Number.Len() > 3)
				{
					return Fail(TEXT("malformed plural index"));
				}
				return StartField(EField::MsgStr, FCString::Atoi(*Number), Line.Mid(Close + 1).TrimStartAndEnd());
			}
			return Fail(TEXT("unknown keyword"));
		}

		bool StartField(EField NewField, int32 PluralIndex, const FString& Rest)
		{
			FString Value;
			// Read into a local before anything changes, because closing the previous entry below
			// replaces the pending one.
			if (!ReadQuoted(Rest, Value))
			{
				return Fail(TEXT("a field's value is not a quoted string"));
			}
			// A new msgctxt or msgid after a complete entry starts the next entry.
			if ((NewField == EField::MsgCtxt || NewField == EField::MsgId) && bHasMsgStr)
			{
				if (!FinishEntry())
				{
					return false;
				}
			}
			// Live fields right after an obsolete entry start afresh: its comments and flags stay
			// with it.
			if (bObsolete && !bHasIdentity)
			{
				ResetEntry();
			}
			BeginEntry();
			Field = NewField;
			// A plain msgstr counts as form 0.
			StrIndex = PluralIndex == INDEX_NONE ? 0 : PluralIndex;
			if (NewField == EField::MsgStr)
			{
				if (!bHasIdentity)
				{
					return Fail(TEXT("msgstr without msgid"));
				}
				// Forms must come as 0, 1, 2 without gaps or repeats. This also refuses a second
				// plain msgstr, since 0 no longer equals the count of 1, and it makes StrIndex the
				// index of the element appended below.
				if (StrIndex != Entry->MsgStr.Num())
				{
					return Fail(TEXT("plural forms out of order"));
				}
				Entry->MsgStr.AddDefaulted();
				bHasMsgStr = true;
			}
			if (NewField == EField::MsgId)
			{
				bHasIdentity = true;
			}
			*CurrentValue() = Value;
			return true;
		}

		FString* CurrentValue()
		{
			switch (Field)
			{
			case EField::MsgCtxt: return &Entry->MsgCtxt;
			case EField::MsgId: return &Entry->MsgId;
			case EField::MsgIdPlural: return &Entry->MsgIdPlural;
			// Reached for MsgStr only, as callers make sure that a field is set. The pointer is
			// used at once, because a later form may reallocate the array.
			default: return &Entry->MsgStr[StrIndex];
			}
		}

		void ReadComment(const FString& Line)
		{
			const TCHAR Kind = Line.Len() > 1 ? Line[1] : TEXT(' ');
			// Plain comments lose the "#" only, the marked kinds lose their marker as well;
			// leading blanks go in both cases.
			const FString Text = Line.Mid(Kind == TEXT(' ') ? 1 : 2).TrimStart();
			switch (Kind)
			{
			case TEXT('.'): Entry->ExtractedComments.Add(Text.Replace(TEXT("\\n"), TEXT("\n")).Replace(TEXT("\\r"), TEXT("\r"))); break;
			case TEXT(':'): Entry->ReferenceComments.Add(Text); break;
			case TEXT(','):
			{
				TArray<FString> Parts;
				Text.ParseIntoArray(Parts, TEXT(","));
				for (const FString& Part : Parts)
				{
					// A part of spaces only names no flag; kept, it would be written as nothing.
					const FString Flag = Part.TrimStartAndEnd();
					if (!Flag.IsEmpty())
					{
						Entry->AddFlag(Flag);
					}
				}
				break;
			}
			// Lines with this marker are dropped, so they are not written back.
			case TEXT('|'): break;
			default: Entry->TranslatorComments.Add(Text); break;
			}
		}

		bool FinishEntry()
		{
			// Nothing is pending, as with several blank lines in a row.
			if (!bInEntry)
			{
				return true;
			}
			// An entry of obsolete lines alone vanishes together with its comments.
			if (bObsolete && !bHasIdentity)
			{
				ResetEntry();
				return true;
			}
			// A block of comments with no fields after it fails here too. The fault names the line
			// where the entry began, not the line that closed it.
			if (!bHasIdentity || !bHasMsgStr)
			{
				return Fail(TEXT("entry without msgid or msgstr"), EntryLine);
			}
			// Only an entry with both parts empty is the header. An empty msgid with a msgctxt is
			// an ordinary entry.
			if (Entry->MsgId.IsEmpty() && Entry->MsgCtxt.IsEmpty())
			{
				ReadHeader();
			}
			else if (!Document.AddEntry(Entry.ToSharedRef()))
			{
				return Fail(TEXT("duplicate entry"), EntryLine);
			}
			ResetEntry();
			return true;
		}

		void ResetEntry()
		{
			// A new object is needed, since the document may now share the old one and further
			// reading would overwrite it.
			Entry = MakeShared<FPortableObjectEntry>();
			bInEntry = bHasIdentity = bHasMsgStr = bObsolete = false;
			Field = EField::None;
		}

		void ReadHeader()
		{
			// A second header in the text replaces the first one entirely.
			Document.Header.Clear();
			Document.Header.Comments = Entry->TranslatorComments;
			TArray<FString> Fields;
			Entry->MsgStr[0].ParseIntoArray(Fields, TEXT("\n"));
			for (const FString& Line : Fields)
			{
				int32 Colon = INDEX_NONE;
				// Splits at the first colon, so a time such as 12:30 in the value stays whole.
				// Lines without a colon are skipped.
				if (Line.FindChar(TEXT(':'), Colon))
				{
					Document.Header.SetEntryValue(Line.Left(Colon).TrimStartAndEnd(), Line.Mid(Colon + 1).TrimStartAndEnd());
				}
			}
			const FString Language = Document.Header.GetEntryValue(TEXT("Language"));
			// A header without a language leaves the document's current language in place, while
			// the project name below is overwritten even by an empty one.
			if (!Language.IsEmpty())
			{
				Document.SetLanguage(Language);
			}
			Document.SetProjectName(Document.Header.GetEntryValue(TEXT("Project-Id-Version")));
		}

		FPortableObjectFormatDOM& Document;
		FText* ErrorMsg;
		TSharedPtr<FPortableObjectEntry> Entry = MakeShared<FPortableObjectEntry>();
		EField Field = EField::None;
		int32 StrIndex = 0;
		int32 LineNumber = 0;
		// Where the entry being read began: faults of a whole entry name it.
		int32 EntryLine = 0;
		bool bInEntry = false;
		// Set by msgid, not by msgctxt, so a msgctxt alone does not make an entry.
		bool bHasIdentity = false;
		bool bHasMsgStr = false;
		// The entry being read has "#~" lines: an obsolete entry, dropped unless live fields follow.
		bool bObsolete = false;
	};
}

bool FPortableObjectFormatDOM::FromString(const FString& Text, FText* OutErrorMsg)
{
	// The old content goes before reading starts. When reading fails, the document keeps the
	// entries that were completed before the fault.
	Header.Clear();
	Entries.Empty();
	EntriesByHash.Empty();
	return FPortableObjectReader(*this, OutErrorMsg).Read(Text);
}

#include "QuorvelLocalization.h"

#include "QuorvelFiles.h"
#include "QuorvelJson.h"
#include "QuorvelManifest.h"

#include "Common/QuorvelFailure.h"
#include "Localization/QuorvelCatalogRows.h"
#include "Dom/JsonObject.h"
#include "Misc/Paths.h"
#include "Dom/JsonValue.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"

namespace
{
	using namespace QuorvelLocalization;

	bool IsBoundedText(const FString& Text, int32 MinLength, int32 MaxLength)
	{
		return Text.Len() >= MinLength && Text.Len() <= MaxLength && IsWellFormedText(Text);
	}

	// A field's value as FJsonObject::TryGetStringField gives it; a string value is moved out of the
	// document instead of copied, since the document is thrown away once its rows are read.
	bool TakeString(TSharedPtr<FJsonValue>& Field, FString& OutText)
	{
		if (!Field.IsValid())
		{
			return false;
		}
		if (Field->Type == EJson::String)
		{
			OutText = MoveTemp(static_cast<FJsonValueString&>(*Field).Value);
			return true;
		}
		return Field->TryGetString(OutText);
	}

	// One element of "entries": an object whose four strings keep their limits. Its strings are
	// taken out of the document. The object's fields are walked once instead of looked up by name:
	// the four names differ in length, so each field is compared (ignoring case, as the object's
	// keys are) with the one name of its length; the parser has refused an object that repeats a
	// name, so each name is found at most once.
	bool TakeRow(const TSharedPtr<FJsonValue>& Value, FQuorvelTranslationEntry& OutEntry)
	{
		static const FString NamespaceName(TEXT("namespace"));
		static const FString KeyName(TEXT("key"));
		static const FString SourceName(TEXT("source"));
		static const FString TranslationName(TEXT("translation"));
		const TSharedPtr<FJsonObject>* Object = nullptr;
		if (!Value.IsValid() || !Value->TryGetObject(Object) || Object == nullptr || !Object->IsValid())
		{
			return false;
		}
		bool bFound[4] = {false, false, false, false};
		for (auto& Field : (*Object)->Values)
		{
			const FString* Name = nullptr;
			FString* Text = nullptr;
			int32 Slot = 0;
			switch (Field.Key.Len())
			{
			case 9:
				Name = &NamespaceName, Text = &OutEntry.Namespace, Slot = 0;
				break;
			case 3:
				Name = &KeyName, Text = &OutEntry.Key, Slot = 1;
				break;
			case 6:
				Name = &SourceName, Text = &OutEntry.Source, Slot = 2;
				break;
			case 11:
				Name = &TranslationName, Text = &OutEntry.Translation, Slot = 3;
				break;
			default:
				continue;
			}
			if (Field.Key.Equals(*Name, ESearchCase::IgnoreCase))
			{
				if (!TakeString(Field.Value, *Text))
				{
					return false;
				}
				bFound[Slot] = true;
			}
		}
		return bFound[0] && bFound[1] && bFound[2] && bFound[3]
			&& IsBoundedText(OutEntry.Namespace, 0, MaxNamespaceLength) && IsBoundedText(OutEntry.Key, 1, MaxKeyLength)
			&& IsBoundedText(OutEntry.Source, 0, MaxTextLength) && IsBoundedText(OutEntry.Translation, 0, MaxTextLength);
	}

	// The UTF-8 length of a text whose surrogates are paired.
	int64 Utf8Length(const FString& Text)
	{
		int64 Bytes = 0;
		for (const TCHAR Unit : Text)
		{
			const uint32 Code = static_cast<uint32>(Unit);
			// A surrogate pair is four bytes: two for each half.
			Bytes += Code < 0x80 ? 1 : Code < 0x800 ? 2 : (Code >= 0xD800 && Code <= 0xDFFF) ? 2 : 3;
		}
		return Bytes;
	}

	TSharedRef<FJsonObject> ToJson(const FQuorvelTranslationCatalog& Catalog)
	{
		TSharedRef<FJsonObject> Root = MakeShared<FJsonObject>();
		Root->SetNumberField(TEXT("formatVersion"), 1);
		Root->SetStringField(TEXT("culture"), Catalog.Culture);
		TArray<TSharedPtr<FJsonValue>> Rows;
		Rows.Reserve(Catalog.Entries.Num());
		for (const FQuorvelTranslationEntry& Entry : Catalog.Entries)
		{
			TSharedRef<FJsonObject> Row = MakeShared<FJsonObject>();
			Row->SetStringField(TEXT("namespace"), Entry.Namespace);
			Row->SetStringField(TEXT("key"), Entry.Key);
			Row->SetStringField(TEXT("source"), Entry.Source);
			Row->SetStringField(TEXT("translation"), Entry.Translation);
			Rows.Add(MakeShared<FJsonValueObject>(Row));
		}
		Root->SetArrayField(TEXT("entries"), Rows);
		return Root;
	}
}

bool QuorvelLocalization::ReadCatalog(const FString& Path, const FString& ExpectedCulture, const UQuorvelContract* Contract,
	FQuorvelTranslationCatalog& OutCatalog, FString& OutError, const FString& ExpectedSha256)
{
	OutCatalog = FQuorvelTranslationCatalog();
	if (!QuorvelFiles::IsLinkFreePath(Path))
	{
		return false;
	}
	// The rows are taken out of the document as the parser completes each one, while its memory is
	// still in the cache; whether they hold is decided only once the whole text has parsed and the
	// catalog's own fields hold, so the refusals come in the order of a document read first.
	int32 RowCount = 0;
	bool bRowsHold = true;
	const QuorvelJson::FElementTaker Taker{TEXT("entries"), [&OutCatalog, &RowCount, &bRowsHold](TSharedPtr<FJsonValue>&& Value)
		{
			++RowCount;
			if (!bRowsHold || RowCount > MaxEntries)
			{
				return;
			}
			FQuorvelTranslationEntry Entry;
			bRowsHold = TakeRow(Value, Entry);
			OutCatalog.Entries.Add(MoveTemp(Entry));
		}};
	TSharedPtr<FJsonObject> Root;
	FString BytesSha256;
	// The bytes are digested only when a digest is expected of them.
	if (!QuorvelJson::ReadJsonTaking(Path, MaxCatalogBytes, Taker, Root, OutError, ExpectedSha256.IsEmpty() ? nullptr : &BytesSha256))
	{
		OutCatalog = FQuorvelTranslationCatalog();
		return false;
	}
	if (!ExpectedSha256.IsEmpty() && !BytesSha256.Equals(ExpectedSha256, ESearchCase::IgnoreCase))
	{
		OutCatalog = FQuorvelTranslationCatalog();
		return QuorvelFailure::Fail(OutError, Messages::DigestMismatch);
	}

	double FormatVersion = 0;
	FString Culture;
	const TArray<TSharedPtr<FJsonValue>>* Rows = nullptr;
	if (!Root->TryGetNumberField(TEXT("formatVersion"), FormatVersion) || FormatVersion != 1.0 || !Root->TryGetStringField(TEXT("culture"), Culture)
		|| !IsBoundedText(Culture, 1, MaxCultureLength) || ExpectedCulture.IsEmpty() || !Culture.Equals(ExpectedCulture, ESearchCase::IgnoreCase)
		|| !Root->TryGetArrayField(TEXT("entries"), Rows) || Rows == nullptr || RowCount > MaxEntries)
	{
		OutCatalog = FQuorvelTranslationCatalog();
		return QuorvelFailure::Fail(OutError, Messages::BadFormat);
	}
	if (!bRowsHold)
	{
		OutCatalog = FQuorvelTranslationCatalog();
		return QuorvelFailure::Fail(OutError, Messages::BadRow);
	}
	OutCatalog.Culture = MoveTemp(Culture);
	// The rows' texts were checked as they were read.
	if (!ValidateReadCatalog(OutCatalog, Contract, OutError))
	{
		OutCatalog = FQuorvelTranslationCatalog();
		return false;
	}
	return true;
}

bool QuorvelLocalization::ReadPayloadCatalog(const FQuorvelManifest& Manifest, const FQuorvelLocalizationPatchReference& Patch, const FString& PayloadDir,
	bool bAllowUnlisted, const UQuorvelContract* Contract, FQuorvelTranslationCatalog& OutCatalog, FString& OutError)
{
	OutCatalog = FQuorvelTranslationCatalog();
	const FQuorvelPayload* Listed = Manifest.Files.FindByPredicate(
		[&Patch](const FQuorvelPayload& Payload) { return Payload.Path.Equals(Patch.PayloadPath, ESearchCase::IgnoreCase); });
	if (Listed == nullptr && !bAllowUnlisted)
	{
		return QuorvelFailure::Fail(OutError, Messages::NotSigned);
	}
	OutError.Empty();
	if (!ReadCatalog(FPaths::Combine(PayloadDir, Patch.PayloadPath), Patch.Culture, Contract, OutCatalog, OutError, Listed != nullptr ? Listed->Sha256 : FString()))
	{
		if (OutError.IsEmpty())
		{
			OutError = Messages::Incomplete;
		}
		return false;
	}
	return true;
}

bool QuorvelLocalization::WriteCatalog(const FString& Path, const FQuorvelTranslationCatalog& Catalog, const UQuorvelContract* Contract, FString& OutError)
{
	if (!ValidateCatalog(Catalog, Contract, OutError))
	{
		return false;
	}
	FString Text;
	if (!FJsonSerializer::Serialize(ToJson(Catalog), TJsonWriterFactory<>::Create(&Text)))
	{
		return QuorvelFailure::Fail(OutError, Messages::Incomplete);
	}
	if (Utf8Length(Text) > MaxCatalogBytes)
	{
		return QuorvelFailure::Fail(OutError, Messages::TooLarge);
	}
	if (!QuorvelFiles::IsLinkFreePath(Path))
	{
		return QuorvelFailure::Fail(OutError, Messages::UnsafeOutput);
	}
	return QuorvelFiles::WriteUtf8Atomic(Path, Text, OutError);
}

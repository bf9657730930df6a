/*
 * Checks that two readings of the same index bytes agree: a parse of the whole JSON document and
 * the reading by FQuorvelPolicyIndexText. It first compares whether each succeeds, then the
 * digest, and then the content, either as one whole or record by record followed by the root. The
 * Same helpers descend from record to member to array element to scalar. The first difference ends
 * the check, with its reason in OutWhy.
 */
#include "QuorvelPolicyIndexTextAgreement.h"

#include "Workspace/QuorvelPolicyIndex.h"
#include "Workspace/QuorvelPolicyIndexText.h"

#include "QuorvelFiles.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"

#include <cstring>

namespace
{
	// Comparing the bits is stricter than ==: 0.0 and -0.0 count as different.
	bool SameNumber(double A, double B)
	{
		return std::memcmp(&A, &B, sizeof(double)) == 0;
	}

	// A scalar read from the text against the document's value.
	bool SameScalar(const FQuorvelIndexTextValue& Text, const TSharedPtr<FJsonValue>& Value)
	{
		switch (Text.Kind)
		{
		case EQuorvelIndexTextKind::String:
			// The type test has to come first, since the cast is valid only for a string value.
			// FString's == would ignore case, hence Equals.
			return Value->Type == EJson::String && static_cast<const FJsonValueString&>(*Value).Value.Equals(Text.String, ESearchCase::CaseSensitive);
		case EQuorvelIndexTextKind::Number:
			return Value->Type == EJson::Number && SameNumber(Value->AsNumber(), Text.Number);
		default:
			return false;
		}
	}

	// The present fields of Values against the members of Object: the same names, exactly, and
	// values (Same compares one).
	template <int32 Count, typename FValue, typename FSame>
	bool SameMembers(const FValue (&Values)[Count], const TCHAR* const (&Names)[Count], const FJsonObject& Object, FSame Same)
	{
		int32 Present = 0;
		for (int32 Index = 0; Index < Count; ++Index)
		{
			if (Values[Index].Kind == EQuorvelIndexTextKind::Missing)
			{
				continue;
			}
			++Present;
			// Keys of an FString map are found regardless of case, so a hit here does not prove
			// the spelling. The second count below does that.
			const TSharedPtr<FJsonValue>* Found = Object.Values.Find(Names[Index]);
			if (Found == nullptr || !Same(Values[Index], *Found))
			{
				return false;
			}
		}
		int32 Exact = 0;
		for (const TPair<FString, TSharedPtr<FJsonValue>>& Member : Object.Values)
		{
			for (const TCHAR* Name : Names)
			{
				Exact += Member.Key.Equals(Name, ESearchCase::CaseSensitive) ? 1 : 0;
			}
		}
		// Present == Num rules out extra members, and Exact == Present rules out other spellings.
		// With the names "a" and "b" and the members "a" and "B", both lookups succeed and Present
		// is 2, but Exact is 1, so the result is false.
		return Present == Object.Values.Num() && Exact == Present;
	}

	bool SameElement(const FQuorvelIndexTextElement& Text, const TSharedPtr<FJsonValue>& Value)
	{
		if (Text.Kind != EQuorvelIndexTextKind::Object)
		{
			return SameScalar(Text, Value);
		}
		return Value->Type == EJson::Object && SameMembers(Text.Fields, QuorvelPolicyIndexFields::Source, *Value->AsObject(), SameScalar);
	}

	bool SameMember(const FQuorvelIndexTextMember& Text, const TSharedPtr<FJsonValue>& Value)
	{
		if (Text.Kind != EQuorvelIndexTextKind::Array)
		{
			return SameScalar(Text, Value);
		}
		// The equal count checked here keeps the index in range for both arrays in the loop below.
		if (Value->Type != EJson::Array || Value->AsArray().Num() != Text.Elements.Num())
		{
			return false;
		}
		for (int32 Index = 0; Index < Text.Elements.Num(); ++Index)
		{
			if (!SameElement(Text.Elements[Index], Value->AsArray()[Index]))
			{
				return false;
			}
		}
		return true;
	}

	FString Condensed(const FJsonObject& Object)
	{
		FString Text;
		// The serializer takes a shared reference, so the object is copied; the copy is shallow
		// and shares its values.
		TSharedRef<FJsonObject> Copy = MakeShared<FJsonObject>(Object);
		FJsonSerializer::Serialize(Copy, TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
		return Text;
	}

	// Returns false so that a caller can set the reason and return in one statement.
	bool Disagree(FString& OutWhy, const FString& Why)
	{
		OutWhy = Why;
		return false;
	}
}

// OutPlain, when given, becomes true only if all records were read singly and they and the root
// matched. OutWhy is written only on disagreement.
bool QuorvelPolicyIndexTextAgrees(const TArray<uint8>& Bytes, FString& OutWhy, bool* OutPlain)
{
	constexpr int64 MaxBytes = QuorvelSDKOffline::MaxPolicyBytes;
	TSharedPtr<FJsonObject> Document;
	const bool bDocument = QuorvelFiles::ParseJsonBytes(Bytes.GetData(), Bytes.Num(), MaxBytes, Document);
	FQuorvelPolicyIndexText Text;
	// ReadBytes takes the array over, and Bytes is still needed for the digest below.
	TArray<uint8> Copy = Bytes;
	const bool bRead = Text.ReadBytes(MoveTemp(Copy), MaxBytes);
	if (OutPlain != nullptr)
	{
		*OutPlain = false;
	}
	// Only one direction is settled here. A text that was read although the document does not
	// parse goes on, because the later steps decide that case.
	if (bRead != Text.IsRead() || (!bRead && bDocument))
	{
		return Disagree(OutWhy, TEXT("not read, though the document parses"));
	}
	if (!bRead)
	{
		return true;
	}
	if (Text.GetSha256() != QuorvelFiles::Sha256Bytes(Bytes.GetData(), Bytes.Num()))
	{
		return Disagree(OutWhy, TEXT("digest differs"));
	}
	if (!Text.IsPlain())
	{
		return bDocument && Condensed(Text.GetRoot()) == Condensed(*Document) ? true : Disagree(OutWhy, TEXT("whole-document reading differs"));
	}
	// Records read one by one say nothing of the text as a whole until every one has been read.
	TArray<FQuorvelIndexRecordText> Read;
	Read.SetNum(Text.NumRecords());
	for (int32 Position = 0; Position < Read.Num(); ++Position)
	{
		if (!Text.ParseRecord(Position, Read[Position]))
		{
			// A record that cannot be read singly leaves the verdict to ReadDocument, which has to
			// succeed exactly when the document parsed. No records are compared then, and OutPlain
			// stays false.
			return Text.ReadDocument() == bDocument ? true : Disagree(OutWhy, TEXT("ReadDocument differs from the document"));
		}
	}
	const TArray<TSharedPtr<FJsonValue>>* Records = nullptr;
	// Once every record has been read singly, the text counts as valid, so the document has to
	// have parsed too.
	if (!bDocument)
	{
		return Disagree(OutWhy, TEXT("plain reading of a text that is no JSON object"));
	}
	if (!Document->TryGetArrayField(TEXT("packages"), Records) || Records->Num() != Read.Num())
	{
		return Disagree(OutWhy, TEXT("record count differs"));
	}
	for (int32 Position = 0; Position < Read.Num(); ++Position)
	{
		if ((*Records)[Position]->Type != EJson::Object
			|| !SameMembers(Read[Position].Members, QuorvelPolicyIndexFields::Record, *(*Records)[Position]->AsObject(), SameMember))
		{
			return Disagree(OutWhy, FString::Printf(TEXT("record %d differs from the document's"), Position));
		}
	}
	// The records are already compared, so the root is checked against the document with
	// "packages" emptied. The array is replaced in a copy, which leaves Document as it was.
	TSharedRef<FJsonObject> Outline = MakeShared<FJsonObject>(*Document);
	Outline->SetArrayField(TEXT("packages"), {});
	if (Condensed(Text.GetRoot()) != Condensed(*Outline))
	{
		return Disagree(OutWhy, TEXT("root differs from the document's"));
	}
	if (OutPlain != nullptr)
	{
		*OutPlain = true;
	}
	return true;
}

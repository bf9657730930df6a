#include "Workspace/QuorvelPolicyIndexText.h"

#include "QuorvelFiles.h"

#include "Async/ParallelFor.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"

#include <cstring>

namespace
{
	constexpr const TCHAR* PackagesKey = TEXT("packages");
	constexpr int32 MaxPlainDigits = 15;

	// JSON's four white space characters.
	bool IsSpace(uint8 Byte)
	{
		return Byte == ' ' || Byte == '\t' || Byte == '\n' || Byte == '\r';
	}

	// A cursor over the bytes of a JSON text. Next gives the byte after white space, or 0 at the
	// end; a zero byte is accepted by no rule, so it ends a reading too.
	struct FCursor
	{
		const uint8* P;
		const uint8* End;

		void SkipSpace()
		{
			while (P < End && IsSpace(*P))
			{
				++P;
			}
		}
		uint8 Next()
		{
			SkipSpace();
			return P < End ? *P : 0;
		}
		bool Take(uint8 Byte)
		{
			if (Next() != Byte)
			{
				return false;
			}
			++P;
			return true;
		}
	};

	// The plain layout's rules, parsing one record from its bytes.

	// A string of printable ASCII without an escape; its bytes without the quotes.
	bool ReadPlainBytes(FCursor& Cursor, const uint8*& OutStart, int32& OutLength)
	{
		if (!Cursor.Take('"'))
		{
			return false;
		}
		OutStart = Cursor.P;
		while (Cursor.P < Cursor.End && *Cursor.P != '"')
		{
			if (*Cursor.P < 0x20 || *Cursor.P > 0x7E || *Cursor.P == '\\')
			{
				return false;
			}
			++Cursor.P;
		}
		if (Cursor.P == Cursor.End)
		{
			return false;
		}
		OutLength = int32(Cursor.P - OutStart);
		++Cursor.P;
		return true;
	}

	// A whole number of at most 15 digits, so that the value is the double a JSON reader makes of
	// it: an optional "-", then "0" or digits without a leading zero, and no fraction or exponent.
	bool ReadPlainNumber(FCursor& Cursor, double& OutNumber)
	{
		Cursor.SkipSpace();
		const bool bNegative = Cursor.P < Cursor.End && *Cursor.P == '-';
		Cursor.P += bNegative ? 1 : 0;
		const uint8* const Start = Cursor.P;
		int64 Value = 0;
		while (Cursor.P < Cursor.End && *Cursor.P >= '0' && *Cursor.P <= '9' && Cursor.P - Start <= MaxPlainDigits)
		{
			Value = Value * 10 + (*Cursor.P - '0');
			++Cursor.P;
		}
		const int64 Digits = Cursor.P - Start;
		if (Digits == 0 || Digits > MaxPlainDigits || (Digits > 1 && *Start == '0'))
		{
			return false;
		}
		if (Cursor.P < Cursor.End && (*Cursor.P == '.' || *Cursor.P == 'e' || *Cursor.P == 'E' || (*Cursor.P >= '0' && *Cursor.P <= '9')))
		{
			return false;
		}
		OutNumber = bNegative ? -double(Value) : double(Value);
		return true;
	}

	// A string or a whole number.
	bool ReadScalar(FCursor& Cursor, FQuorvelIndexTextValue& Out)
	{
		const uint8 First = Cursor.Next();
		if (First == '"')
		{
			const uint8* Start = nullptr;
			int32 Length = 0;
			if (!ReadPlainBytes(Cursor, Start, Length))
			{
				return false;
			}
			Out.Kind = EQuorvelIndexTextKind::String;
			Out.String = FString(Length, reinterpret_cast<const ANSICHAR*>(Start));
			return true;
		}
		if (First == '-' || (First >= '0' && First <= '9'))
		{
			Out.Kind = EQuorvelIndexTextKind::Number;
			return ReadPlainNumber(Cursor, Out.Number);
		}
		return false;
	}

	// A key that is one of Names exactly; Expected is tried first, as members usually come in order.
	template <int32 Count>
	bool ReadKey(FCursor& Cursor, const TCHAR* const (&Names)[Count], int32 Expected, int32& OutIndex)
	{
		const uint8* Start = nullptr;
		int32 Length = 0;
		if (!ReadPlainBytes(Cursor, Start, Length) || !Cursor.Take(':'))
		{
			return false;
		}
		const auto Matches = [Start, Length](const TCHAR* Name) {
			int32 Index = 0;
			for (; Index < Length && Name[Index] != 0; ++Index)
			{
				if (TCHAR(Start[Index]) != Name[Index])
				{
					return false;
				}
			}
			return Index == Length && Name[Index] == 0;
		};
		if (Expected < Count && Matches(Names[Expected]))
		{
			OutIndex = Expected;
			return true;
		}
		for (OutIndex = 0; OutIndex < Count; ++OutIndex)
		{
			if (OutIndex != Expected && Matches(Names[OutIndex]))
			{
				return true;
			}
		}
		return false;
	}

	// An object of known names, each at most once: ReadValue reads the value of the name at an
	// index into Values[index].
	template <int32 Count, typename FValue, typename FReadValue>
	bool ReadObject(FCursor& Cursor, const TCHAR* const (&Names)[Count], FValue* Values, FReadValue ReadValue)
	{
		if (!Cursor.Take('{'))
		{
			return false;
		}
		if (Cursor.Take('}'))
		{
			return true;
		}
		for (int32 Position = 0;; ++Position)
		{
			int32 Index = 0;
			if (!ReadKey(Cursor, Names, Position, Index) || Values[Index].Kind != EQuorvelIndexTextKind::Missing || !ReadValue(Cursor, Values[Index]))
			{
				return false;
			}
			if (Cursor.Take('}'))
			{
				return true;
			}
			if (!Cursor.Take(','))
			{
				return false;
			}
		}
	}

	bool ReadElement(FCursor& Cursor, FQuorvelIndexTextElement& Out)
	{
		if (Cursor.Next() != '{')
		{
			return Cursor.Next() == '"' && ReadScalar(Cursor, Out);
		}
		Out.Kind = EQuorvelIndexTextKind::Object;
		return ReadObject(Cursor, QuorvelPolicyIndexFields::Source, Out.Fields, ReadScalar);
	}

	bool ReadMember(FCursor& Cursor, FQuorvelIndexTextMember& Out)
	{
		if (!Cursor.Take('['))
		{
			return ReadScalar(Cursor, Out);
		}
		Out.Kind = EQuorvelIndexTextKind::Array;
		if (Cursor.Take(']'))
		{
			return true;
		}
		for (;;)
		{
			if (!ReadElement(Cursor, Out.Elements.AddDefaulted_GetRef()))
			{
				return false;
			}
			if (Cursor.Take(']'))
			{
				return true;
			}
			if (!Cursor.Take(','))
			{
				return false;
			}
		}
	}

	// The structure of any JSON text, for finding the records' array: strings with their escapes,
	// containers and the bytes of a literal or number. Nothing is checked here; the document
	// without the records is parsed afterwards.

	bool SkipString(FCursor& Cursor)
	{
		if (!Cursor.Take('"'))
		{
			return false;
		}
		while (Cursor.P < Cursor.End && *Cursor.P != '"')
		{
			if (*Cursor.P == '\\' && Cursor.End - Cursor.P < 2)
			{
				return false;
			}
			Cursor.P += *Cursor.P == '\\' ? 2 : 1;
		}
		if (Cursor.P == Cursor.End)
		{
			return false;
		}
		++Cursor.P;
		return true;
	}

	bool SkipValue(FCursor& Cursor)
	{
		const uint8 First = Cursor.Next();
		if (First == '"')
		{
			return SkipString(Cursor);
		}
		if (First == '{' || First == '[')
		{
			int32 Depth = 0;
			while (Cursor.P < Cursor.End)
			{
				const uint8 Byte = *Cursor.P;
				if (Byte == '"')
				{
					if (!SkipString(Cursor))
					{
						return false;
					}
					continue;
				}
				++Cursor.P;
				if (Byte == '{' || Byte == '[')
				{
					++Depth;
				}
				else if ((Byte == '}' || Byte == ']') && --Depth == 0)
				{
					return true;
				}
			}
			return false;
		}
		const uint8* const Start = Cursor.P;
		while (Cursor.P < Cursor.End && *Cursor.P != ',' && *Cursor.P != '}' && *Cursor.P != ']' && !IsSpace(*Cursor.P))
		{
			++Cursor.P;
		}
		return Cursor.P > Start;
	}
}

bool FQuorvelPolicyIndexText::Read(const FString& Path, int64 InMaxBytes)
{
	Reset();
	TArray<uint8> Loaded;
	FString Ignored;
	return QuorvelFiles::LoadJsonBytes(Path, InMaxBytes, Loaded, Ignored) && ReadBytes(MoveTemp(Loaded), InMaxBytes);
}

bool FQuorvelPolicyIndexText::ReadBytes(TArray<uint8>&& InBytes, int64 InMaxBytes)
{
	Reset();
	if (InBytes.IsEmpty() || int64(InBytes.Num()) > InMaxBytes)
	{
		return false;
	}
	Bytes = MoveTemp(InBytes);
	MaxBytes = InMaxBytes;
	// The digest and the parse of a large index take about as long: they run side by side.
	FString Digest;
	bool bParsed = false;
	ParallelFor(2, [this, &Digest, &bParsed](int32 Work) {
		if (Work == 0)
		{
			Digest = QuorvelFiles::Sha256Bytes(Bytes.GetData(), Bytes.Num());
		}
		else
		{
			bParsed = ReadPlain() || (Spans.Empty(), QuorvelFiles::ParseJsonBytes(Bytes.GetData(), Bytes.Num(), MaxBytes, Root));
		}
	});
	if (!bParsed)
	{
		Reset();
		return false;
	}
	Sha256 = MoveTemp(Digest);
	return true;
}

bool FQuorvelPolicyIndexText::ReadDocument()
{
	bPlain = false;
	Spans.Empty();
	if (!QuorvelFiles::ParseJsonBytes(Bytes.GetData(), Bytes.Num(), MaxBytes, Root))
	{
		Reset();
		return false;
	}
	return true;
}

bool FQuorvelPolicyIndexText::ReadPlain()
{
	const uint8* const Data = Bytes.GetData();
	const int32 Skip = Bytes.Num() >= 3 && Data[0] == 0xEF && Data[1] == 0xBB && Data[2] == 0xBF ? 3 : 0;
	FCursor Cursor{Data + Skip, Data + Bytes.Num()};
	if (!Cursor.Take('{') || Cursor.Next() == '}')
	{
		return false;
	}
	// The root's members up to "packages" (exactly so written), whose value must be an array.
	for (;;)
	{
		Cursor.SkipSpace();
		const uint8* const Key = Cursor.P;
		if (!SkipString(Cursor))
		{
			return false;
		}
		const bool bPackages = Cursor.P - Key == 10 && std::memcmp(Key, "\"packages\"", 10) == 0;
		if (!Cursor.Take(':'))
		{
			return false;
		}
		if (bPackages)
		{
			break;
		}
		if (!SkipValue(Cursor) || !Cursor.Take(','))
		{
			return false;
		}
	}
	if (Cursor.Next() != '[')
	{
		return false;
	}
	const uint8* const Open = Cursor.P++;
	// Each record's bytes: an object, its end found by counting brackets outside strings. A string's
	// end is its next quote: an escape is not in the plain layout, and any backslash in the array
	// makes a record fail ParseRecord, wherever the count put it, or fails this walk.
	if (!Cursor.Take(']'))
	{
		for (;;)
		{
			if (Cursor.Next() != '{')
			{
				return false;
			}
			const uint8* const Start = Cursor.P;
			int32 Depth = 0;
			do
			{
				if (Cursor.P >= Cursor.End)
				{
					return false;
				}
				const uint8 Byte = *Cursor.P++;
				if (Byte == '"')
				{
					const void* Quote = std::memchr(Cursor.P, '"', size_t(Cursor.End - Cursor.P));
					if (Quote == nullptr)
					{
						return false;
					}
					Cursor.P = static_cast<const uint8*>(Quote) + 1;
				}
				else if (Byte == '{' || Byte == '[')
				{
					++Depth;
				}
				else if (Byte == '}' || Byte == ']')
				{
					--Depth;
				}
			} while (Depth > 0);
			Spans.Emplace(int32(Start - Data), int32(Cursor.P - Data));
			if (Cursor.Take(']'))
			{
				break;
			}
			if (!Cursor.Take(','))
			{
				return false;
			}
		}
	}
	// The document with the array left empty: the text around it is JSON exactly when the whole
	// is, given records in the plain layout.
	const uint8* const Close = Cursor.P - 1;
	TArray<uint8> Outline;
	Outline.Reserve(int32(Open + 1 - Data) + int32(Data + Bytes.Num() - Close));
	Outline.Append(Data, int32(Open + 1 - Data));
	Outline.Append(Close, int32(Data + Bytes.Num() - Close));
	bPlain = QuorvelFiles::ParseJsonBytes(Outline.GetData(), Outline.Num(), MaxBytes, Root);
	return bPlain;
}

int32 FQuorvelPolicyIndexText::NumRecords() const
{
	if (bPlain)
	{
		return Spans.Num();
	}
	const TSharedPtr<FJsonValue>* Found = Root.IsValid() ? Root->Values.Find(PackagesKey) : nullptr;
	return Found != nullptr && Found->IsValid() && (*Found)->Type == EJson::Array ? static_cast<const FJsonValueArray&>(**Found).Value.Num() : -1;
}

bool FQuorvelPolicyIndexText::ParseRecord(int32 Position, FQuorvelIndexRecordText& Out) const
{
	for (FQuorvelIndexTextMember& Member : Out.Members)
	{
		Member.Kind = EQuorvelIndexTextKind::Missing;
		Member.Elements.Reset();
	}
	FCursor Cursor{Bytes.GetData() + Spans[Position].Key, Bytes.GetData() + Spans[Position].Value};
	return ReadObject(Cursor, QuorvelPolicyIndexFields::Record, Out.Members, ReadMember) && Cursor.Next() == 0 && Cursor.P == Cursor.End;
}

TArray<TSharedPtr<FJsonValue>>& FQuorvelPolicyIndexText::GetDocumentRecords()
{
	return static_cast<FJsonValueArray&>(*Root->Values.FindChecked(PackagesKey)).Value;
}

void FQuorvelPolicyIndexText::Reset()
{
	Bytes.Empty();
	Sha256.Reset();
	Root.Reset();
	bPlain = false;
	Spans.Empty();
}

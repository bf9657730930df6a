/*
 * Implements conversion, deep comparison and destruction of JSON values. The base class's basic
 * conversions fail, and a type supplies those it supports; float and integer reads are derived
 * from the double one, and the As functions from the Try functions with a default on failure.
 * Constructors must set Type correctly, because comparison and release choose their static_cast by
 * it. Arrays and objects release their children through one per-thread depth count, which turns
 * very deep recursion into a loop.
 */
#include "Dom/JsonValue.h"

#include "Dom/JsonObject.h"
#include "JsonRelease.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace
{
	// A sign, then digits with at most one "." and at least one digit.
	bool IsPlainDecimal(const FString& Text)
	{
		// Accepts "-.5" and "5." but not ".", "1e5" or text with spaces; a second point falls
		// through to the rejecting branch.
		int32 Index = 0;
		const int32 Len = Text.Len();
		if (Index < Len && (Text[Index] == '-' || Text[Index] == '+'))
		{
			++Index;
		}
		bool bDot = false;
		bool bDigit = false;
		for (; Index < Len; ++Index)
		{
			const TCHAR C = Text[Index];
			if (C == '.' && !bDot)
			{
				bDot = true;
			}
			else if (C >= '0' && C <= '9')
			{
				bDigit = true;
			}
			else
			{
				return false;
			}
		}
		return bDigit;
	}

	// IsPlainDecimal must come first: it guarantees a first character for the sign test and ASCII
	// units for the narrowing copy. OutNumber changes only on success.
	bool ParsePlainDecimal(const FString& Text, double& OutNumber)
	{
		if (!IsPlainDecimal(Text))
		{
			return false;
		}
		char Buffer[128];
		std::string Large;
		const int32 Len = Text.Len();
		// std::from_chars takes a leading '-' but no '+', so a plus is left out of the copy.
		int32 Start = Text[0] == '+' ? 1 : 0;
		char* Out = Buffer;
		if (Len >= static_cast<int32>(sizeof(Buffer)))
		{
			Large.resize(static_cast<size_t>(Len));
			Out = Large.data();
		}
		int32 Count = 0;
		for (int32 Index = Start; Index < Len; ++Index)
		{
			Out[Count++] = static_cast<char>(Text[Index]);
		}
		double Value = 0.0;
		const std::from_chars_result Result = std::from_chars(Out, Out + Count, Value);
		// Fails when the number is outside a double's range or when part of the text was left
		// unread.
		if (Result.ec != std::errc() || Result.ptr != Out + Count)
		{
			return false;
		}
		OutNumber = Value;
		return true;
	}

	// Truncates toward zero; false when the result is outside [Min, Max] or not finite.
	template <typename IntType>
	bool ToInteger(double Value, IntType& OutNumber)
	{
		// Casting a NaN, an infinity or an out-of-range double to an integer is undefined
		// behaviour, so these are refused before the cast.
		if (!std::isfinite(Value))
		{
			return false;
		}
		const double Truncated = std::trunc(Value);
		// Compared as doubles against exact powers of two, so the upper bound is exclusive.
		const double Min = static_cast<double>(std::numeric_limits<IntType>::min());
		// For int32 this is 2^31: 2147483647.9 truncates to 2147483647 and passes, 2147483648
		// fails. The largest int64 has no exact double, so max() would not serve as a bound.
		const double MaxExclusive = std::ldexp(1.0, std::numeric_limits<IntType>::digits);
		if (Truncated < Min || Truncated >= MaxExclusive)
		{
			return false;
		}
		OutNumber = static_cast<IntType>(Truncated);
		return true;
	}

	// Nested containers are released by ordinary recursive destruction down to MaxReleaseDepth
	// levels; below that, children are handed to a per-thread list that the outermost release
	// drains, so the call stack stays bounded whatever the nesting.
	constexpr int32 MaxReleaseDepth = 128;
	// Static TLS: every container release counts, and the dynamic model would call the resolver.
	__attribute__((tls_model("initial-exec"))) thread_local int32 GReleaseDepth = 0;

	TArray<TSharedPtr<FJsonValue>>& DeferredValues()
	{
		thread_local TArray<TSharedPtr<FJsonValue>> Deferred;
		return Deferred;
	}

	// Runs Release while fewer than 128 releases are open on this thread, otherwise Defer, which
	// should only move children into the list. In a chain of nested arrays the 129th finds depth
	// 128 and hands over the 130th; the outermost call, back at depth 0, then releases that one.
	template <typename ReleaseChildren, typename DeferChildren>
	void ReleaseBounded(ReleaseChildren&& Release, DeferChildren&& Defer)
	{
		if (GReleaseDepth >= MaxReleaseDepth)
		{
			Defer(DeferredValues());
			return;
		}
		++GReleaseDepth;
		Release();
		--GReleaseDepth;
		if (GReleaseDepth == 0)
		{
			TArray<TSharedPtr<FJsonValue>>& Deferred = DeferredValues();
			while (Deferred.Num() > 0)
			{
				// Taken out of the list first, because its release may append more children and
				// move the list's storage.
				TSharedPtr<FJsonValue> Value = Deferred.Pop(false);
				// Keeps the depth above zero, so that containers inside this value do not start a
				// drain of their own.
				++GReleaseDepth;
				Value.Reset();
				--GReleaseDepth;
			}
		}
	}

	const TArray<TSharedPtr<FJsonValue>>& EmptyArray()
	{
		static const TArray<TSharedPtr<FJsonValue>> Empty;
		return Empty;
	}
}

namespace UE::Json
{
	// Appends the value as JSON number text. NaN and infinity have no such text: they return false
	// and leave Out untouched.
	bool AppendNumber(FString& Out, double Value)
	{
		if (!std::isfinite(Value))
		{
			return false;
		}
		char Buffer[40];
		std::to_chars_result Result;
		// Whole numbers below 2^53 print without a point or exponent: 5.0 gives "5".
		if (Value == std::trunc(Value) && std::fabs(Value) < 9007199254740992.0)
		{
			Result = std::to_chars(Buffer, Buffer + sizeof(Buffer), static_cast<int64>(Value));
		}
		else
		{
			// Seventeen significant digits let any finite double read back unchanged: 0.1 gives
			// "0.10000000000000001". Long results such as "-1.2345678901234567e-308", 24
			// characters, fit in Buffer.
			Result = std::to_chars(Buffer, Buffer + sizeof(Buffer), Value, std::chars_format::general, 17);
		}
		for (const char* It = Buffer; It != Result.ptr; ++It)
		{
			Out.AppendChar(static_cast<TCHAR>(*It));
		}
		return true;
	}
}

bool FJsonValue::TryGetString(FString&) const
{
	return false;
}

bool FJsonValue::TryGetNumber(double&) const
{
	return false;
}

bool FJsonValue::TryGetNumber(float& OutNumber) const
{
	double Value = 0.0;
	if (!TryGetNumber(Value))
	{
		return false;
	}
	OutNumber = static_cast<float>(Value);
	return true;
}

bool FJsonValue::TryGetNumber(int32& OutNumber) const
{
	double Value = 0.0;
	return TryGetNumber(Value) && ToInteger(Value, OutNumber);
}

bool FJsonValue::TryGetNumber(uint32& OutNumber) const
{
	double Value = 0.0;
	return TryGetNumber(Value) && ToInteger(Value, OutNumber);
}

// The value passes through a double, so integers beyond 2^53 are rounded first: the text
// "9007199254740993" reads as 9007199254740992.
bool FJsonValue::TryGetNumber(int64& OutNumber) const
{
	double Value = 0.0;
	return TryGetNumber(Value) && ToInteger(Value, OutNumber);
}

bool FJsonValue::TryGetNumber(uint64& OutNumber) const
{
	double Value = 0.0;
	return TryGetNumber(Value) && ToInteger(Value, OutNumber);
}

bool FJsonValue::TryGetBool(bool&) const
{
	return false;
}

bool FJsonValue::TryGetArray(const TArray<TSharedPtr<FJsonValue>>*&) const
{
	return false;
}

bool FJsonValue::TryGetObject(const TSharedPtr<FJsonObject>*&) const
{
	return false;
}

FString FJsonValue::AsString() const
{
	FString Result;
	TryGetString(Result);
	return Result;
}

double FJsonValue::AsNumber() const
{
	double Result = 0.0;
	TryGetNumber(Result);
	return Result;
}

bool FJsonValue::AsBool() const
{
	bool Result = false;
	TryGetBool(Result);
	return Result;
}

// The reference is to this value's own array, valid only while the value lives, or to the shared
// empty one.
const TArray<TSharedPtr<FJsonValue>>& FJsonValue::AsArray() const
{
	const TArray<TSharedPtr<FJsonValue>>* Result = nullptr;
	return TryGetArray(Result) ? *Result : EmptyArray();
}

TSharedPtr<FJsonObject> FJsonValue::AsObject() const
{
	const TSharedPtr<FJsonObject>* Result = nullptr;
	if (TryGetObject(Result) && Result->IsValid())
	{
		return *Result;
	}
	// A fresh object per call, so that a caller that writes into it changes nothing shared.
	return MakeShared<FJsonObject>();
}

bool FJsonValue::CompareEqual(const FJsonValue& Lhs, const FJsonValue& Rhs)
{
	// Pairs still to compare; a worklist instead of recursion keeps deep values safe.
	struct FPair
	{
		const FJsonValue* A;
		const FJsonValue* B;
	};
	TArray<FPair> Pending;
	Pending.Add(FPair{&Lhs, &Rhs});
	auto Push = [&Pending](const TSharedPtr<FJsonValue>& A, const TSharedPtr<FJsonValue>& B)
	{
		// Two null pointers count as equal and queue nothing; a null against a value is a
		// difference.
		if (A.IsValid() != B.IsValid())
		{
			return false;
		}
		if (A.IsValid())
		{
			Pending.Add(FPair{A.Get(), B.Get()});
		}
		return true;
	};
	while (Pending.Num() > 0)
	{
		const FPair Pair = Pending.Pop(false);
		const FJsonValue& A = *Pair.A;
		const FJsonValue& B = *Pair.B;
		// No conversion takes place, so the number 1 and the string "1" differ. Equal types also
		// make the casts of both sides below valid.
		if (A.Type != B.Type)
		{
			return false;
		}
		switch (A.Type)
		{
		case EJson::None:
		case EJson::Null:
			break;
		case EJson::String:
			if (!static_cast<const FJsonValueString&>(A).Value.Equals(static_cast<const FJsonValueString&>(B).Value))
			{
				return false;
			}
			break;
		case EJson::Number:
			// An exact comparison, so NaN differs from everything, itself included.
			if (static_cast<const FJsonValueNumber&>(A).Value != static_cast<const FJsonValueNumber&>(B).Value)
			{
				return false;
			}
			break;
		case EJson::Boolean:
			if (static_cast<const FJsonValueBoolean&>(A).Value != static_cast<const FJsonValueBoolean&>(B).Value)
			{
				return false;
			}
			break;
		case EJson::Array:
		{
			const TArray<TSharedPtr<FJsonValue>>& ElementsA = static_cast<const FJsonValueArray&>(A).Value;
			const TArray<TSharedPtr<FJsonValue>>& ElementsB = static_cast<const FJsonValueArray&>(B).Value;
			if (ElementsA.Num() != ElementsB.Num())
			{
				return false;
			}
			for (int32 Index = 0; Index < ElementsA.Num(); ++Index)
			{
				if (!Push(ElementsA[Index], ElementsB[Index]))
				{
					return false;
				}
			}
			break;
		}
		case EJson::Object:
		{
			const TSharedPtr<FJsonObject>& ObjectA = static_cast<const FJsonValueObject&>(A).Value;
			const TSharedPtr<FJsonObject>& ObjectB = static_cast<const FJsonValueObject&>(B).Value;
			if (!ObjectA.IsValid() || !ObjectB.IsValid())
			{
				if (ObjectA.IsValid() != ObjectB.IsValid())
				{
					return false;
				}
				break;
			}
			if (ObjectA->Values.Num() != ObjectB->Values.Num())
			{
				return false;
			}
			// With equal counts and unique keys, finding each key of A in B proves that the key
			// sets match; member order plays no part.
			for (const auto& Member : ObjectA->Values)
			{
				const TSharedPtr<FJsonValue>* Other = ObjectB->Values.Find(Member.Key);
				if (!Other || !Push(Member.Value, *Other))
				{
					return false;
				}
			}
			break;
		}
		}
	}
	return true;
}

FJsonValueString::FJsonValueString(const FString& InValue)
	: Value(InValue)
{
	Type = EJson::String;
}

FJsonValueString::FJsonValueString(FString&& InValue)
	: Value(MoveTemp(InValue))
{
	Type = EJson::String;
}

bool FJsonValueString::TryGetString(FString& OutString) const
{
	OutString = Value;
	return true;
}

bool FJsonValueString::TryGetNumber(double& OutNumber) const
{
	return ParsePlainDecimal(Value, OutNumber);
}

// Case is ignored, so "TRUE" is accepted; other text, "1" included, is a failure rather than
// false.
bool FJsonValueString::TryGetBool(bool& OutBool) const
{
	if (Value.Equals(TEXT("true"), ESearchCase::IgnoreCase))
	{
		OutBool = true;
		return true;
	}
	if (Value.Equals(TEXT("false"), ESearchCase::IgnoreCase))
	{
		OutBool = false;
		return true;
	}
	return false;
}

FJsonValueNumber::FJsonValueNumber(double InValue)
	: Value(InValue)
{
	Type = EJson::Number;
}

bool FJsonValueNumber::TryGetString(FString& OutString) const
{
	// AppendNumber adds to its output, so it gets an empty local; OutString keeps its content when
	// Value is not finite.
	FString Text;
	if (!UE::Json::AppendNumber(Text, Value))
	{
		return false;
	}
	OutString = MoveTemp(Text);
	return true;
}

bool FJsonValueNumber::TryGetNumber(double& OutNumber) const
{
	OutNumber = Value;
	return true;
}

bool FJsonValueNumber::TryGetBool(bool& OutBool) const
{
	OutBool = Value != 0.0;
	return true;
}

FJsonValueBoolean::FJsonValueBoolean(bool InValue)
	: Value(InValue)
{
	Type = EJson::Boolean;
}

bool FJsonValueBoolean::TryGetString(FString& OutString) const
{
	OutString = Value ? TEXT("true") : TEXT("false");
	return true;
}

bool FJsonValueBoolean::TryGetNumber(double& OutNumber) const
{
	OutNumber = Value ? 1.0 : 0.0;
	return true;
}

bool FJsonValueBoolean::TryGetBool(bool& OutBool) const
{
	OutBool = Value;
	return true;
}

// Copies the pointers, not the values, so the elements are shared with the caller's array.
FJsonValueArray::FJsonValueArray(const TArray<TSharedPtr<FJsonValue>>& InValue)
	: Value(InValue)
{
	Type = EJson::Array;
}

FJsonValueArray::FJsonValueArray(TArray<TSharedPtr<FJsonValue>>&& InValue)
	: Value(MoveTemp(InValue))
{
	Type = EJson::Array;
}

FJsonValueArray::~FJsonValueArray()
{
	ReleaseBounded([this]()
		{
			UE::Json::Private::ReleaseElements(Value);
			Value.Empty();
		},
		[this](TArray<TSharedPtr<FJsonValue>>& Deferred)
		{
			// Moving the children out leaves only null pointers for Empty to release, so the
			// recursion stops here.
			for (TSharedPtr<FJsonValue>& Child : Value)
			{
				Deferred.Add(MoveTemp(Child));
			}
			Value.Empty();
		});
}

bool FJsonValueArray::TryGetArray(const TArray<TSharedPtr<FJsonValue>>*& OutArray) const
{
	OutArray = &Value;
	return true;
}

FJsonValueObject::FJsonValueObject(TSharedPtr<FJsonObject> InValue)
	: Value(MoveTemp(InValue))
{
	Type = EJson::Object;
}

FJsonValueObject::~FJsonValueObject()
{
	ReleaseBounded([this]() { Value.Reset(); },
		[this](TArray<TSharedPtr<FJsonValue>>& Deferred)
		{
			// The members may be taken only when this is the object's last owner; otherwise other
			// holders still need them and just the reference is dropped.
			if (Value.IsValid() && Value.IsUnique())
			{
				for (auto& Pair : Value->Values)
				{
					Deferred.Add(MoveTemp(Pair.Value));
				}
				Value->Values.Empty();
			}
			Value.Reset();
		});
}

// Succeeds even when the held pointer is null, which is why AsObject also checks IsValid.
bool FJsonValueObject::TryGetObject(const TSharedPtr<FJsonObject>*& OutObject) const
{
	OutObject = &Value;
	return true;
}

FJsonValueNull::FJsonValueNull()
{
	Type = EJson::Null;
}

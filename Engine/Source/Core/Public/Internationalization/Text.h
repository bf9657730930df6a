#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/Map.h"
#include "Containers/UnrealString.h"
#include "Internationalization/Culture.h"
#include "Internationalization/TextKey.h"
#include "Misc/Optional.h"
#include "Templates/Function.h"
#include "Templates/SharedPointer.h"

#include <type_traits>

class FText;
class FTextInspector;
class FTextData;
class FTextFormat;

namespace ETextFlag
{
	enum Type : uint32
	{
		Transient = 1 << 0,
		CultureInvariant = 1 << 1,
		ConvertedProperty = 1 << 2,
		Immutable = 1 << 3,
		InitializedFromString = 1 << 4,
	};
}

namespace ETextComparisonLevel
{
	enum Type
	{
		Default,
		Primary,
		Secondary,
		Tertiary,
		Quaternary,
		Quinary,
	};
}

// Options for writing numbers. The defaults write at most three fractional digits and group the
// integral digits. Rounding of the last written digit is to the nearest value, ties to even.
struct CORE_API FNumberFormattingOptions
{
	bool AlwaysSign = false;
	bool UseGrouping = true;
	int32 MinimumIntegralDigits = 1;
	int32 MaximumIntegralDigits = 324;
	int32 MinimumFractionalDigits = 0;
	int32 MaximumFractionalDigits = 3;

	FNumberFormattingOptions& SetAlwaysSign(bool bValue) { AlwaysSign = bValue; return *this; }
	FNumberFormattingOptions& SetUseGrouping(bool bValue) { UseGrouping = bValue; return *this; }
	FNumberFormattingOptions& SetMinimumIntegralDigits(int32 Value) { MinimumIntegralDigits = Value; return *this; }
	FNumberFormattingOptions& SetMaximumIntegralDigits(int32 Value) { MaximumIntegralDigits = Value; return *this; }
	FNumberFormattingOptions& SetMinimumFractionalDigits(int32 Value) { MinimumFractionalDigits = Value; return *this; }
	FNumberFormattingOptions& SetMaximumFractionalDigits(int32 Value) { MaximumFractionalDigits = Value; return *this; }

	static const FNumberFormattingOptions& DefaultWithGrouping();
	static const FNumberFormattingOptions& DefaultNoGrouping();
};

namespace EFormatArgumentType
{
	enum Type : uint8
	{
		Int,
		UInt,
		Float,
		Double,
		Text,
	};
}

// One argument of FText::Format: a number (written with the current locale's rules) or a text.
class CORE_API FFormatArgumentValue
{
public:
	FFormatArgumentValue() : Type(EFormatArgumentType::Int) {}

	template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
	FFormatArgumentValue(T Value)
	{
		if constexpr (std::is_signed_v<T>)
		{
			Type = EFormatArgumentType::Int;
			IntValue = static_cast<int64>(Value);
		}
		else
		{
			Type = EFormatArgumentType::UInt;
			UIntValue = static_cast<uint64>(Value);
		}
	}
	FFormatArgumentValue(float Value) : Type(EFormatArgumentType::Float), DoubleValue(Value) {}
	FFormatArgumentValue(double Value) : Type(EFormatArgumentType::Double), DoubleValue(Value) {}
	FFormatArgumentValue(const FText& Value);
	FFormatArgumentValue(FText&& Value);

	EFormatArgumentType::Type GetType() const { return Type; }
	int64 GetIntValue() const { return IntValue; }
	uint64 GetUIntValue() const { return UIntValue; }
	double GetDoubleValue() const { return DoubleValue; }
	const FText& GetTextValue() const;

	// The argument as it appears in the display string (current locale) or in the source string
	// (invariant culture, texts by their source strings).
	FString ToFormattedString(bool bBuildSource) const;

private:
	EFormatArgumentType::Type Type;
	int64 IntValue = 0;
	uint64 UIntValue = 0;
	double DoubleValue = 0.0;
	TSharedPtr<FText> TextValue;
};

// Named arguments match the names in a pattern exactly (case-sensitive).
struct FFormatArgumentNameKeyFuncs : BaseKeyFuncs<TPair<FString, FFormatArgumentValue>, FString, false>
{
	static FORCEINLINE const FString& GetSetKey(const TPair<FString, FFormatArgumentValue>& Element) { return Element.Key; }
	static FORCEINLINE bool Matches(const FString& A, const FString& B) { return A.Equals(B, ESearchCase::CaseSensitive); }
	static FORCEINLINE uint32 GetKeyHash(const FString& Key) { return FTextKey::HashCaseSensitive(Key); }
};

typedef TMap<FString, FFormatArgumentValue, FDefaultSetAllocator, FFormatArgumentNameKeyFuncs> FFormatNamedArguments;
typedef TArray<FFormatArgumentValue> FFormatOrderedArguments;

// A text in the current language. A text is one of:
// - localizable: a namespace, a key and a source string (NSLOCTEXT, LOCTEXT); its display string
//   comes from the text localization manager's table, which applies a translation only while the
//   source string matches, and is looked up when read, so a refresh shows at once;
// - a plain string (FromString) or a culture-invariant string (AsCultureInvariant, INVTEXT): shown
//   as it is, never translated. FromString texts are flagged culture-invariant outside the editor
//   (GIsEditor false) and left unflagged in the editor, where gathering may still pick them up;
// - generated (Format, AsNumber): rebuilt from its pattern and arguments when the text revision
//   has changed since it was last read.
class CORE_API FText
{
public:
	FText();
	FText(const FText&) = default;
	FText(FText&&) = default;
	FText& operator=(const FText&) = default;
	FText& operator=(FText&&) = default;

	static const FText& GetEmpty();

	static FText FromString(const FString& String);
	static FText FromString(FString&& String);
	static FText AsCultureInvariant(const FString& String);
	static FText AsCultureInvariant(FString&& String);
	static FText AsCultureInvariant(FText Text);

	// A localizable text literal (what NSLOCTEXT and LOCTEXT make).
	static FText AsLocalizable_Advanced(const FTextKey& Namespace, const FTextKey& Key, const FString& String);

	// A localizable text with a new namespace and key and the source string of the given text.
	static FText ChangeKey(const FTextKey& Namespace, const FTextKey& Key, const FText& Text);

	template <typename T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>, int> = 0>
	static FText AsNumber(T Value, const FNumberFormattingOptions* const Options = nullptr, const FCulturePtr& TargetCulture = FCulturePtr())
	{
		return AsNumberImpl(FFormatArgumentValue(Value), Options, TargetCulture);
	}

	// Patterns: "{0}", "{Name}". A backtick makes the next "{", "}" or backtick literal. A "{" without
	// a closing "}" and an argument that is not supplied stay in the text as written.
	static FText Format(FTextFormat Fmt, const FFormatNamedArguments& InArguments);
	static FText Format(FTextFormat Fmt, const FFormatOrderedArguments& InArguments);

	template <typename... ArgTypes, std::enable_if_t<(std::is_constructible_v<FFormatArgumentValue, ArgTypes> && ...), int> = 0>
	static FText Format(FTextFormat Fmt, ArgTypes&&... Args);

	// FormatNamed(Fmt, TEXT("Name"), Value, TEXT("Other"), Value, ...)
	template <typename... ArgTypes>
	static FText FormatNamed(FTextFormat Fmt, ArgTypes&&... Args);

	// The display string in the current culture. The string referred to stays as it is while the
	// text lives, until the text is read again after a refresh.
	const FString& ToString() const;
	// The string the text was made from, with generated texts built from their sources.
	FString BuildSourceString() const;

	bool IsEmpty() const { return ToString().IsEmpty(); }
	bool IsEmptyOrWhitespace() const;
	bool IsTransient() const { return (Flags & ETextFlag::Transient) != 0; }
	bool IsCultureInvariant() const { return (Flags & ETextFlag::CultureInvariant) != 0; }
	bool IsInitializedFromString() const { return (Flags & ETextFlag::InitializedFromString) != 0; }
	// No text of the stand-in comes from a string table yet, so this answers false.
	bool IsFromStringTable() const;

	// Display strings compared exactly (every comparison level compares code units), or ignoring
	// ASCII case.
	bool EqualTo(const FText& Other, const ETextComparisonLevel::Type ComparisonLevel = ETextComparisonLevel::Default) const;
	bool EqualToCaseIgnored(const FText& Other) const;

private:
	friend class FTextInspector;
	friend class FFormatArgumentValue;

	explicit FText(TSharedRef<FTextData> InData, uint32 InFlags = 0);
	static FText AsNumberImpl(const FFormatArgumentValue& Value, const FNumberFormattingOptions* Options, const FCulturePtr& TargetCulture);

	TSharedRef<FTextData> TextData;
	uint32 Flags = 0;
};

// The pattern of FText::Format.
class CORE_API FTextFormat
{
public:
	FTextFormat() = default;
	FTextFormat(const FText& InText) : SourceText(InText) {}
	static FTextFormat FromString(const FString& InString) { return FTextFormat(FText::FromString(InString)); }
	const FText& GetSourceText() const { return SourceText; }

private:
	FText SourceText;
};

template <typename... ArgTypes, std::enable_if_t<(std::is_constructible_v<FFormatArgumentValue, ArgTypes> && ...), int>>
FText FText::Format(FTextFormat Fmt, ArgTypes&&... Args)
{
	FFormatOrderedArguments Arguments;
	(Arguments.Add(FFormatArgumentValue(Forward<ArgTypes>(Args))), ...);
	return Format(MoveTemp(Fmt), Arguments);
}

namespace UE::Core::Private
{
	inline void AddNamedArguments(FFormatNamedArguments&) {}
	template <typename NameType, typename ValueType, typename... RestTypes>
	void AddNamedArguments(FFormatNamedArguments& Out, NameType&& Name, ValueType&& Value, RestTypes&&... Rest)
	{
		Out.Add(FString(Forward<NameType>(Name)), FFormatArgumentValue(Forward<ValueType>(Value)));
		AddNamedArguments(Out, Forward<RestTypes>(Rest)...);
	}
}

template <typename... ArgTypes>
FText FText::FormatNamed(FTextFormat Fmt, ArgTypes&&... Args)
{
	static_assert(sizeof...(ArgTypes) % 2 == 0, "FormatNamed takes name and value pairs");
	FFormatNamedArguments Arguments;
	UE::Core::Private::AddNamedArguments(Arguments, Forward<ArgTypes>(Args)...);
	return Format(MoveTemp(Fmt), Arguments);
}

// Reads what a text is made of.
class CORE_API FTextInspector
{
public:
	// Namespace and key of a localizable text; unset for other texts.
	static TOptional<FString> GetNamespace(const FText& Text);
	static TOptional<FString> GetKey(const FText& Text);
	static FTextId GetTextId(const FText& Text);
	// The source string; for generated texts the one built from their sources.
	static const FString* GetSourceString(const FText& Text);
	static const FString& GetDisplayString(const FText& Text);
	static uint32 GetFlags(const FText& Text) { return Text.Flags; }
};

#define NSLOCTEXT(InNamespace, InKey, InTextLiteral) FText::AsLocalizable_Advanced(TEXT(InNamespace), TEXT(InKey), TEXT(InTextLiteral))
// Needs LOCTEXT_NAMESPACE defined as a narrow string literal before use.
#define LOCTEXT(InKey, InTextLiteral) FText::AsLocalizable_Advanced(TEXT(LOCTEXT_NAMESPACE), TEXT(InKey), TEXT(InTextLiteral))
#define INVTEXT(InTextLiteral) FText::AsCultureInvariant(TEXT(InTextLiteral))

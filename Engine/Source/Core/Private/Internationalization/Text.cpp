/*
 * Turns texts into strings: plain ones hold their string, localized ones look it up by namespace
 * and key, and generated ones rebuild it from captured numbers, patterns and arguments. An FText
 * is a handle on shared FTextData, whose display string is cached against the localization
 * manager's text revision, so a new revision makes the next read look it up or generate it again.
 * Formatting nests: reading a formatted text reads its pattern and its text arguments in the same
 * mode, display or source. Integers and finite floating-point values end in one digit assembler,
 * which applies the digit limits, sign and grouping.
 */
#include "Internationalization/Text.h"

#include "Internationalization/Internationalization.h"
#include "Internationalization/TextLocalizationManager.h"
#include "Misc/Char.h"
#include "Misc/CoreMisc.h"
#include "TextData.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

// Text data

const FString& FTextData::GetDisplayString() const
{
	// Plain text has one string for both display and source, and no method here changes it, so it
	// needs neither the lock nor the revision.
	if (Kind == EKind::Plain)
	{
		return SourceString;
	}
	// The revision is read before the table, so a string cached here is never older than its revision.
	FTextLocalizationManager& Manager = FTextLocalizationManager::Get();
	const uint64 Revision = Manager.GetFullTextRevision();
	std::lock_guard<std::mutex> Lock(Mutex);
	if (Kind == EKind::Localized)
	{
		if (CachedRevision != Revision)
		{
			// Passing the source string makes the lookup reject a translation made from different
			// source text. A miss is cached too, so an untranslated text is not looked up again
			// until the revision moves.
			CachedLocalized = Manager.FindDisplayString(Id.GetNamespace(), Id.GetKey(), &SourceString);
			CachedRevision = Revision;
		}
		return CachedLocalized.IsValid() ? *CachedLocalized : SourceString;
	}
	if (CachedRevision != Revision)
	{
		// The generator runs with this text's lock held; the localized and generated texts it
		// reads lock their own data in turn, one lock per level of nesting.
		CachedDisplay = Generator(false);
		CachedRevision = Revision;
	}
	return CachedDisplay;
}

const FString& FTextData::GetSourceString() const
{
	if (Kind != EKind::Generated)
	{
		return SourceString;
	}
	std::lock_guard<std::mutex> Lock(Mutex);
	// No revision is kept for the source string, so each call generates it anew.
	CachedSource = Generator(true);
	return CachedSource;
}

// Numbers

namespace
{
	// Groups are counted from the right. With a primary size of 3 and a secondary size of 2,
	// "1234567" gets breaks at 4 and 2 and becomes "12,34,567" if the separator is a comma.
	FString GroupDigits(const FString& Digits, const FDecimalNumberFormattingRules& Rules)
	{
		const int32 Primary = Rules.PrimaryGroupingSize;
		const int32 Secondary = Rules.SecondaryGroupingSize;
		// With a primary size of 3 and MinimumGroupingDigits of 2 a number needs five digits to be
		// split: "1234" stays whole, "12345" does not. A primary size of zero or less turns
		// grouping off.
		if (Primary <= 0 || Digits.Len() < Primary + Rules.MinimumGroupingDigits)
		{
			return Digits;
		}
		// Group sizes from the right: the primary group, then secondary groups.
		TArray<int32> Breaks;
		int32 Position = Digits.Len() - Primary;
		// Stopping at zero keeps a separator from leading the number: "123456" in threes breaks at
		// 3 only.
		while (Position > 0)
		{
			// Breaks are found from right to left; inserting at the front leaves them ascending,
			// as the copy loop below needs.
			Breaks.Insert(Position, 0);
			Position -= Secondary > 0 ? Secondary : Primary;
		}
		FString Result;
		int32 Start = 0;
		for (const int32 Break : Breaks)
		{
			Result += Digits.Mid(Start, Break - Start);
			Result.AppendChar(Rules.GroupingSeparatorCharacter);
			Start = Break;
		}
		Result += Digits.Mid(Start);
		return Result;
	}

	FString DigitsOf(uint64 Value)
	{
		// A uint64 has at most 20 decimal digits. The buffer fills from its end because the
		// remainders come lowest digit first.
		TCHAR Buffer[24];
		int32 Index = 24;
		// The body runs before the test so that zero gives "0" and not an empty string.
		do
		{
			Buffer[--Index] = static_cast<TCHAR>(TEXT('0') + Value % 10);
			Value /= 10;
		} while (Value != 0);
		return FString(24 - Index, Buffer + Index);
	}

	// Fractional must already be rounded to the maximum number of places; here it is only trimmed
	// or padded. Cutting comes before padding, so the minimum wins if the integral limits
	// conflict: 12345 with a maximum of 2 and a minimum of 4 becomes "0045".
	FString AssembleNumber(bool bNegative, FString Integral, FString Fractional, const FNumberFormattingOptions& Options,
		const FDecimalNumberFormattingRules& Rules)
	{
		const int32 MaxIntegral = Options.MaximumIntegralDigits < 0 ? 0 : Options.MaximumIntegralDigits;
		if (Integral.Len() > MaxIntegral)
		{
			Integral.RightInline(MaxIntegral);
		}
		while (Integral.Len() < Options.MinimumIntegralDigits)
		{
			Integral.InsertAt(0, TEXT('0'));
		}
		// Zeros go only down to the minimum: "2500" with a minimum of 1 becomes "25", and "000"
		// becomes "0".
		while (Fractional.Len() > Options.MinimumFractionalDigits && Fractional.EndsWith(TEXT("0"), ESearchCase::CaseSensitive))
		{
			Fractional.LeftChopInline(1);
		}
		while (Fractional.Len() < Options.MinimumFractionalDigits)
		{
			Fractional.AppendChar(TEXT('0'));
		}

		// A value that rounds to zero is written without a minus sign.
		bool bAllZero = true;
		for (const TCHAR Digit : Integral + Fractional)
		{
			bAllZero &= Digit == TEXT('0');
		}

		FString Result;
		// The test uses the digits that are left, not the original value: -0.004 rounded to two
		// places has only zeros, so it gets no minus, and with AlwaysSign it gets a plus.
		if (bNegative && !bAllZero)
		{
			Result.AppendChar(Rules.MinusSignCharacter);
		}
		else if (Options.AlwaysSign)
		{
			Result.AppendChar(Rules.PlusSignCharacter);
		}
		// Grouping comes after padding, so the added zeros are grouped like other digits.
		Result += Options.UseGrouping ? GroupDigits(Integral, Rules) : Integral;
		if (!Fractional.IsEmpty())
		{
			Result.AppendChar(Rules.DecimalSeparatorCharacter);
			Result += Fractional;
		}
		return Result;
	}

	FString FormatDouble(double Value, const FNumberFormattingOptions& Options, const FDecimalNumberFormattingRules& Rules)
	{
		// NaN and infinity have no digits to lay out, so both return before the digit options
		// apply.
		if (std::isnan(Value))
		{
			return TEXT("NaN");
		}
		if (std::isinf(Value))
		{
			FString Result;
			if (Value < 0)
			{
				Result.AppendChar(Rules.MinusSignCharacter);
			}
			Result.AppendChar(static_cast<TCHAR>(0x221E));
			return Result;
		}
		// printf rounds the exact binary value, an exact tie to even.
		const int Precision = Options.MaximumFractionalDigits < 0 ? 0 : (Options.MaximumFractionalDigits > 340 ? 340 : Options.MaximumFractionalDigits);
		// The sign is taken off here and handed on through signbit, so the digit string never
		// starts with a minus.
		const double Magnitude = std::fabs(Value);
		// At most 309 integral digits, a dot and 340 fractional digits.
		char Digits[768];
		// std::to_chars ignores the C locale, so the separator searched for below is a dot under
		// any locale. Ties go to even: to two places, 0.125 gives "0.12" and 0.375 gives "0.38".
		const std::to_chars_result Written = std::to_chars(Digits, Digits + sizeof(Digits), Magnitude, std::chars_format::fixed, Precision);
		check(Written.ec == std::errc());
		// to_chars writes no terminating null, so the end pointer it returns sets the length.
		const std::string Buffer(Digits, Written.ptr);

		const size_t Dot = Buffer.find('.');
		// With a precision of 0 there is no dot; find then returns npos and this takes the whole
		// string.
		const std::string IntegralPart = Buffer.substr(0, Dot);
		const std::string FractionalPart = Dot == std::string::npos ? std::string() : Buffer.substr(Dot + 1);
		return AssembleNumber(std::signbit(Value), FString(IntegralPart.c_str()), FString(FractionalPart.c_str()), Options, Rules);
	}

	FString FormatArgumentNumber(const FFormatArgumentValue& Value, const FNumberFormattingOptions& Options, const FDecimalNumberFormattingRules& Rules)
	{
		switch (Value.GetType())
		{
		case EFormatArgumentType::Int:
		{
			const int64 Signed = Value.GetIntValue();
			// Negating the smallest int64 would overflow, so one is added before negating and
			// given back in unsigned arithmetic: -5 becomes 4, then 5, and the smallest value
			// becomes 2^63.
			const uint64 Magnitude = Signed < 0 ? static_cast<uint64>(-(Signed + 1)) + 1 : static_cast<uint64>(Signed);
			return AssembleNumber(Signed < 0, DigitsOf(Magnitude), FString(), Options, Rules);
		}
		case EFormatArgumentType::UInt:
			return AssembleNumber(false, DigitsOf(Value.GetUIntValue()), FString(), Options, Rules);
		case EFormatArgumentType::Float:
		case EFormatArgumentType::Double:
			return FormatDouble(Value.GetDoubleValue(), Options, Rules);
		case EFormatArgumentType::Text:
			break;
		}
		return FString();
	}

	const FDecimalNumberFormattingRules& RulesFor(bool bBuildSource, const FCulturePtr& TargetCulture)
	{
		// An explicit target culture wins for the source string as well as for the display string.
		if (TargetCulture.IsValid())
		{
			return TargetCulture->GetDecimalNumberFormattingRules();
		}
		// Source strings are culture-neutral; the rules live as long as the culture table.
		FInternationalization& I18N = FInternationalization::Get();
		return bBuildSource ? I18N.GetInvariantCulture()->GetDecimalNumberFormattingRules() : I18N.GetCurrentLocale()->GetDecimalNumberFormattingRules();
	}

	// Pattern expansion; Resolve gives the text of an argument name or false when there is none.
	template <typename ResolverType>
	FString ExpandPattern(const FString& Pattern, const ResolverType& Resolve)
	{
		FString Result;
		Result.Reserve(Pattern.Len());
		const int32 Len = Pattern.Len();
		int32 Index = 0;
		while (Index < Len)
		{
			const TCHAR Char = Pattern[Index];
			// A backtick escapes only a brace or another backtick, so "`{" gives "{"; before any
			// other character, or at the end, it is copied as it stands.
			if (Char == TEXT('`') && Index + 1 < Len && (Pattern[Index + 1] == TEXT('{') || Pattern[Index + 1] == TEXT('}') || Pattern[Index + 1] == TEXT('`')))
			{
				Result.AppendChar(Pattern[Index + 1]);
				Index += 2;
				continue;
			}
			if (Char != TEXT('{'))
			{
				Result.AppendChar(Char);
				++Index;
				continue;
			}
			int32 Close = Index + 1;
			// Backticks have no meaning inside a placeholder: the first closing brace ends the
			// name.
			while (Close < Len && Pattern[Close] != TEXT('}'))
			{
				++Close;
			}
			// An opening brace that is never closed is plain text, and so is all that follows it.
			if (Close >= Len)
			{
				Result += Pattern.Mid(Index);
				break;
			}
			const FString Name = Pattern.Mid(Index + 1, Close - Index - 1);
			FString Argument;
			// An argument is appended without being scanned again, so braces in its value stay
			// literal. An empty or unknown name keeps its placeholder, braces included, in the
			// result.
			if (!Name.IsEmpty() && Resolve(Name, Argument))
			{
				Result += Argument;
			}
			else
			{
				Result += Pattern.Mid(Index, Close - Index + 1);
			}
			Index = Close + 1;
		}
		return Result;
	}

	bool ParseArgumentIndex(const FString& Name, int32& OutIndex)
	{
		// Nine digits reach at most 999999999, which fits in an int32, so the loop below cannot
		// overflow.
		if (Name.IsEmpty() || Name.Len() > 9)
		{
			return false;
		}
		int32 Value = 0;
		for (const TCHAR Char : Name)
		{
			if (!FChar::IsDigit(Char))
			{
				return false;
			}
			Value = Value * 10 + FChar::ConvertCharDigitToInt(Char);
		}
		OutIndex = Value;
		return true;
	}
}

const FNumberFormattingOptions& FNumberFormattingOptions::DefaultWithGrouping()
{
	static const FNumberFormattingOptions Options = FNumberFormattingOptions().SetUseGrouping(true);
	return Options;
}

const FNumberFormattingOptions& FNumberFormattingOptions::DefaultNoGrouping()
{
	static const FNumberFormattingOptions Options = FNumberFormattingOptions().SetUseGrouping(false);
	return Options;
}

// Format arguments

FFormatArgumentValue::FFormatArgumentValue(const FText& Value)
	: Type(EFormatArgumentType::Text)
	, TextValue(MakeShared<FText>(Value))
{
}

FFormatArgumentValue::FFormatArgumentValue(FText&& Value)
	: Type(EFormatArgumentType::Text)
	, TextValue(MakeShared<FText>(MoveTemp(Value)))
{
}

const FText& FFormatArgumentValue::GetTextValue() const
{
	checkf(Type == EFormatArgumentType::Text && TextValue.IsValid(), TEXT("GetTextValue may only be called on a text argument"));
	return *TextValue;
}

// Text arguments follow the mode of the text that contains them, so a source string is built from
// source strings all the way down. Numbers always use the default options with grouping here.
FString FFormatArgumentValue::ToFormattedString(bool bBuildSource) const
{
	if (Type == EFormatArgumentType::Text)
	{
		return bBuildSource ? TextValue->BuildSourceString() : TextValue->ToString();
	}
	return FormatArgumentNumber(*this, FNumberFormattingOptions::DefaultWithGrouping(), RulesFor(bBuildSource, FCulturePtr()));
}

// FText

namespace
{
	TSharedRef<FTextData> EmptyTextData()
	{
		// Default-constructed texts share this one data object instead of allocating their own.
		static const TSharedRef<FTextData> Empty = MakeShared<FTextData>();
		return Empty;
	}
}

FText::FText()
	: TextData(EmptyTextData())
{
}

FText::FText(TSharedRef<FTextData> InData, uint32 InFlags)
	: TextData(MoveTemp(InData))
	, Flags(InFlags)
{
}

const FText& FText::GetEmpty()
{
	static const FText Empty;
	return Empty;
}

namespace
{
	// Outside the editor a text made from a string can never be translated, so it is marked
	// culture-invariant; in the editor it stays unmarked, so gathering can still find it.
	uint32 FromStringFlags()
	{
		return ETextFlag::InitializedFromString | (GIsEditor ? 0u : static_cast<uint32>(ETextFlag::CultureInvariant));
	}
}

FText FText::FromString(const FString& String)
{
	return FText(MakeShared<FTextData>(FTextData::EKind::Plain, String), FromStringFlags());
}

FText FText::FromString(FString&& String)
{
	return FText(MakeShared<FTextData>(FTextData::EKind::Plain, MoveTemp(String)), FromStringFlags());
}

FText FText::AsCultureInvariant(const FString& String)
{
	return FText(MakeShared<FTextData>(FTextData::EKind::Plain, String), ETextFlag::CultureInvariant);
}

FText FText::AsCultureInvariant(FString&& String)
{
	return FText(MakeShared<FTextData>(FTextData::EKind::Plain, MoveTemp(String)), ETextFlag::CultureInvariant);
}

// The text is taken by value, so the flag is set on a copy and the caller's text keeps its own.
// The data stays shared: a localized text marked this way still looks up its translation.
FText FText::AsCultureInvariant(FText Text)
{
	Text.Flags |= ETextFlag::CultureInvariant;
	return Text;
}

FText FText::AsLocalizable_Advanced(const FTextKey& Namespace, const FTextKey& Key, const FString& String)
{
	return FText(MakeShared<FTextData>(FTextId(Namespace, Key), String));
}

FText FText::ChangeKey(const FTextKey& Namespace, const FTextKey& Key, const FText& Text)
{
	// The source string is fixed at this point, so even a generated text becomes a localized one
	// that no longer runs its generator.
	return FText(MakeShared<FTextData>(FTextId(Namespace, Key), Text.BuildSourceString()));
}

FText FText::AsNumberImpl(const FFormatArgumentValue& Value, const FNumberFormattingOptions* Options, const FCulturePtr& TargetCulture)
{
	// The options are copied because the generator may run long after the caller's object is gone.
	const FNumberFormattingOptions UsedOptions = Options ? *Options : FNumberFormattingOptions::DefaultWithGrouping();
	return FText(MakeShared<FTextData>(FTextData::FGenerator([Value, UsedOptions, TargetCulture](bool bBuildSource)
		{ return FormatArgumentNumber(Value, UsedOptions, RulesFor(bBuildSource, TargetCulture)); })));
}

FText FText::Format(FTextFormat Fmt, const FFormatNamedArguments& InArguments)
{
	// Pattern and arguments are captured by value and expanded on reading, not here, so a later
	// revision shows both the pattern and its text arguments in the new language.
	return FText(MakeShared<FTextData>(FTextData::FGenerator([Pattern = Fmt.GetSourceText(), Arguments = InArguments](bool bBuildSource)
		{
			const FString PatternString = bBuildSource ? Pattern.BuildSourceString() : Pattern.ToString();
			return ExpandPattern(PatternString, [&Arguments, bBuildSource](const FString& Name, FString& Out)
				{
					const FFormatArgumentValue* Value = Arguments.Find(Name);
					if (!Value)
					{
						return false;
					}
					Out = Value->ToFormattedString(bBuildSource);
					return true;
				});
		})));
}

FText FText::Format(FTextFormat Fmt, const FFormatOrderedArguments& InArguments)
{
	return FText(MakeShared<FTextData>(FTextData::FGenerator([Pattern = Fmt.GetSourceText(), Arguments = InArguments](bool bBuildSource)
		{
			const FString PatternString = bBuildSource ? Pattern.BuildSourceString() : Pattern.ToString();
			return ExpandPattern(PatternString, [&Arguments, bBuildSource](const FString& Name, FString& Out)
				{
					int32 Index = 0;
					// "{1}" picks the second argument. A name that is not a number, or an index
					// past the end, returns false, which leaves the placeholder visible.
					if (!ParseArgumentIndex(Name, Index) || !Arguments.IsValidIndex(Index))
					{
						return false;
					}
					Out = Arguments[Index].ToFormattedString(bBuildSource);
					return true;
				});
		})));
}

const FString& FText::ToString() const
{
	return TextData->GetDisplayString();
}

FString FText::BuildSourceString() const
{
	return TextData->GetSourceString();
}

bool FText::IsEmptyOrWhitespace() const
{
	// An empty string never enters the loop and so counts as empty or whitespace.
	for (const TCHAR Char : ToString())
	{
		if (!FChar::IsWhitespace(Char))
		{
			return false;
		}
	}
	return true;
}

bool FText::IsFromStringTable() const
{
	return false;
}

bool FText::EqualTo(const FText& Other, const ETextComparisonLevel::Type) const
{
	// Display strings are compared, not identities: two texts with different keys are equal if
	// they read the same in the current language.
	return ToString().Equals(Other.ToString(), ESearchCase::CaseSensitive);
}

bool FText::EqualToCaseIgnored(const FText& Other) const
{
	return ToString().Equals(Other.ToString(), ESearchCase::IgnoreCase);
}

// Inspector

TOptional<FString> FTextInspector::GetNamespace(const FText& Text)
{
	// Only localized texts carry an id. An unset result therefore differs from a localized text
	// whose namespace is empty.
	if (Text.TextData->Kind != FTextData::EKind::Localized)
	{
		return TOptional<FString>();
	}
	return Text.TextData->Id.GetNamespace().ToString();
}

TOptional<FString> FTextInspector::GetKey(const FText& Text)
{
	if (Text.TextData->Kind != FTextData::EKind::Localized)
	{
		return TOptional<FString>();
	}
	return Text.TextData->Id.GetKey().ToString();
}

FTextId FTextInspector::GetTextId(const FText& Text)
{
	return Text.TextData->Kind == FTextData::EKind::Localized ? Text.TextData->Id : FTextId();
}

const FString* FTextInspector::GetSourceString(const FText& Text)
{
	// The pointer is never null; it leads into the text's shared data and lasts no longer than
	// that data.
	return &Text.TextData->GetSourceString();
}

const FString& FTextInspector::GetDisplayString(const FText& Text)
{
	return Text.ToString();
}

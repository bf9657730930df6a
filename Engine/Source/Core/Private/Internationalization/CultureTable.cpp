/*
 * Supplies the fixed set of cultures as static data from which FCulture objects are made. Each row
 * pairs names and language, script and region codes with one of a few shared number-formatting
 * rule sets, which are built at compile time. GetCultureTable hands out a pointer to the first row
 * together with the row count, so callers need no knowledge of the array's size.
 */
#include "CultureTable.h"

namespace UE::Core::Private
{
	namespace
	{
		constexpr TCHAR NoBreakSpace = 0x00A0;
		constexpr TCHAR NarrowNoBreakSpace = 0x202F;

		// Grouping separator, decimal separator, minimum grouping digits.
		constexpr FDecimalNumberFormattingRules MakeRules(TCHAR Group, TCHAR Decimal, uint8 MinimumGroupingDigits = 1)
		{
			FDecimalNumberFormattingRules Rules;
			Rules.GroupingSeparatorCharacter = Group;
			Rules.DecimalSeparatorCharacter = Decimal;
			Rules.MinimumGroupingDigits = MinimumGroupingDigits;
			return Rules;
		}

		constexpr FDecimalNumberFormattingRules CommaDot = MakeRules(TEXT(','), TEXT('.'));
		constexpr FDecimalNumberFormattingRules DotComma = MakeRules(TEXT('.'), TEXT(','));
		// French groups with the narrow no-break space, while the fr-CA row takes SpaceComma with
		// U+00A0, so the two rule sets are not interchangeable.
		constexpr FDecimalNumberFormattingRules French = MakeRules(NarrowNoBreakSpace, TEXT(','));
		constexpr FDecimalNumberFormattingRules SpaceComma = MakeRules(NoBreakSpace, TEXT(','));
		// Differs from DotComma only in its minimum of 2 grouping digits; in the CLDR sense that
		// leaves 1234 whole but groups 12345 as 12.345.
		constexpr FDecimalNumberFormattingRules Spanish = MakeRules(TEXT('.'), TEXT(','), 2);

		// Row order matters: FInternationalization takes row 0 as the invariant culture and row 1
		// as its starting language, locale and default, and checks that row 1 is "en". The codes,
		// not the name, drive the parent list, so zh-CN and zh-TW carry the scripts Hans and Hant
		// that their names leave out; without its script zh-CN would not fall back to zh-Hans.
		const FCulture::FData Table[] = {
			{TEXT(""), TEXT("Invariant Language (Invariant Country)"), TEXT("Invariant Language (Invariant Country)"), TEXT(""), TEXT(""), TEXT(""), CommaDot},
			{TEXT("en"), TEXT("English"), TEXT("English"), TEXT("en"), TEXT(""), TEXT(""), CommaDot},
			{TEXT("en-US"), TEXT("English (United States)"), TEXT("English (United States)"), TEXT("en"), TEXT(""), TEXT("US"), CommaDot},
			{TEXT("en-GB"), TEXT("English (United Kingdom)"), TEXT("English (United Kingdom)"), TEXT("en"), TEXT(""), TEXT("GB"), CommaDot},
			{TEXT("fr"), TEXT("French"), TEXT("français"), TEXT("fr"), TEXT(""), TEXT(""), French},
			{TEXT("fr-FR"), TEXT("French (France)"), TEXT("français (France)"), TEXT("fr"), TEXT(""), TEXT("FR"), French},
			{TEXT("fr-CA"), TEXT("French (Canada)"), TEXT("français (Canada)"), TEXT("fr"), TEXT(""), TEXT("CA"), SpaceComma},
			{TEXT("de"), TEXT("German"), TEXT("Deutsch"), TEXT("de"), TEXT(""), TEXT(""), DotComma},
			{TEXT("de-DE"), TEXT("German (Germany)"), TEXT("Deutsch (Deutschland)"), TEXT("de"), TEXT(""), TEXT("DE"), DotComma},
			{TEXT("es"), TEXT("Spanish"), TEXT("español"), TEXT("es"), TEXT(""), TEXT(""), Spanish},
			{TEXT("es-ES"), TEXT("Spanish (Spain)"), TEXT("español (España)"), TEXT("es"), TEXT(""), TEXT("ES"), Spanish},
			{TEXT("it"), TEXT("Italian"), TEXT("italiano"), TEXT("it"), TEXT(""), TEXT(""), DotComma},
			{TEXT("it-IT"), TEXT("Italian (Italy)"), TEXT("italiano (Italia)"), TEXT("it"), TEXT(""), TEXT("IT"), DotComma},
			{TEXT("ja"), TEXT("Japanese"), TEXT("日本語"), TEXT("ja"), TEXT(""), TEXT(""), CommaDot},
			{TEXT("ja-JP"), TEXT("Japanese (Japan)"), TEXT("日本語 (日本)"), TEXT("ja"), TEXT(""), TEXT("JP"), CommaDot},
			{TEXT("ko"), TEXT("Korean"), TEXT("한국어"), TEXT("ko"), TEXT(""), TEXT(""), CommaDot},
			{TEXT("ko-KR"), TEXT("Korean (South Korea)"), TEXT("한국어(대한민국)"), TEXT("ko"), TEXT(""), TEXT("KR"), CommaDot},
			{TEXT("pt"), TEXT("Portuguese"), TEXT("português"), TEXT("pt"), TEXT(""), TEXT(""), DotComma},
			{TEXT("pt-BR"), TEXT("Portuguese (Brazil)"), TEXT("português (Brasil)"), TEXT("pt"), TEXT(""), TEXT("BR"), DotComma},
			{TEXT("ru"), TEXT("Russian"), TEXT("русский"), TEXT("ru"), TEXT(""), TEXT(""), SpaceComma},
			{TEXT("ru-RU"), TEXT("Russian (Russia)"), TEXT("русский (Россия)"), TEXT("ru"), TEXT(""), TEXT("RU"), SpaceComma},
			{TEXT("zh"), TEXT("Chinese"), TEXT("中文"), TEXT("zh"), TEXT(""), TEXT(""), CommaDot},
			{TEXT("zh-Hans"), TEXT("Chinese (Simplified)"), TEXT("中文（简体）"), TEXT("zh"), TEXT("Hans"), TEXT(""), CommaDot},
			{TEXT("zh-Hans-CN"), TEXT("Chinese (Simplified, China)"), TEXT("中文（简体，中国）"), TEXT("zh"), TEXT("Hans"), TEXT("CN"), CommaDot},
			{TEXT("zh-CN"), TEXT("Chinese (China)"), TEXT("中文（中国）"), TEXT("zh"), TEXT("Hans"), TEXT("CN"), CommaDot},
			{TEXT("zh-Hant"), TEXT("Chinese (Traditional)"), TEXT("中文（繁體）"), TEXT("zh"), TEXT("Hant"), TEXT(""), CommaDot},
			{TEXT("zh-Hant-TW"), TEXT("Chinese (Traditional, Taiwan)"), TEXT("中文（繁體，台灣）"), TEXT("zh"), TEXT("Hant"), TEXT("TW"), CommaDot},
			{TEXT("zh-TW"), TEXT("Chinese (Taiwan)"), TEXT("中文（台灣）"), TEXT("zh"), TEXT("Hant"), TEXT("TW"), CommaDot},
		};
	}

	const FCulture::FData* GetCultureTable(int32& OutCount)
	{
		// The division works only because Table is a true array here; on a pointer it would give a
		// wrong count. The rows have static storage, so the caller must not free them.
		OutCount = static_cast<int32>(sizeof(Table) / sizeof(Table[0]));
		return Table;
	}
}

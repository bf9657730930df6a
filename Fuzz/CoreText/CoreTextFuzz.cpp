// Format patterns and text namespaces come from outside: translated patterns from translation
// catalogs, namespaces from packages. The input's first byte picks the culture and the operation;
// the rest is UTF-16 text (two bytes a unit), split at the first U+0001 into two strings.

#include "Internationalization/Internationalization.h"
#include "Internationalization/Text.h"
#include "Internationalization/TextNamespaceUtil.h"

#include <cstdint>
#include <cstdlib>

namespace
{
	FString TextFrom(const uint8_t* Data, size_t Size)
	{
		FString Result;
		for (size_t Index = 0; Index + 1 < Size; Index += 2)
		{
			Result.AppendChar(static_cast<TCHAR>(Data[Index] | (Data[Index + 1] << 8)));
		}
		return Result;
	}

	void Require(bool bCondition)
	{
		if (!bCondition)
		{
			std::abort();
		}
	}

	bool HasFormatMarkup(const FString& Text)
	{
		for (const TCHAR Unit : Text)
		{
			if (Unit == TEXT('{') || Unit == TEXT('}') || Unit == TEXT('`'))
			{
				return true;
			}
		}
		return false;
	}

	void FuzzFormat(const FString& Pattern, const FString& Argument)
	{
		const FText Fmt = FText::FromString(Pattern);
		const FText Ordered = FText::Format(Fmt, 1234567, -0.5, FText::FromString(Argument), 18446744073709551615ull);
		FFormatNamedArguments Named;
		Named.Add(Argument, FText::AsNumber(3.25));
		Named.Add(TEXT("0"), 7);
		const FText ByName = FText::Format(Fmt, Named);
		const FString Display = Ordered.ToString();
		const FString Source = ByName.BuildSourceString();
		(void)ByName.ToString();
		if (!HasFormatMarkup(Pattern))
		{
			Require(Display.Equals(Pattern, ESearchCase::CaseSensitive));
			Require(Source.Equals(Pattern, ESearchCase::CaseSensitive));
		}
	}

	void FuzzNamespace(const FString& Namespace, const FString& Package)
	{
		const FString Stripped = TextNamespaceUtil::StripPackageNamespace(Namespace);
		(void)TextNamespaceUtil::ExtractPackageNamespace(Namespace);
		(void)TextNamespaceUtil::BuildFullNamespace(Namespace, Package, false);
		const FString Full = TextNamespaceUtil::BuildFullNamespace(Namespace, Package, true);
		// A package id holding "[" makes its own suffix ambiguous; real ids are hexadecimal digits.
		if (Package.Contains(TEXT("["), ESearchCase::CaseSensitive))
		{
			return;
		}
		Require(TextNamespaceUtil::StripPackageNamespace(Full).Equals(Stripped, ESearchCase::CaseSensitive));
		if (!Package.IsEmpty())
		{
			Require(TextNamespaceUtil::ExtractPackageNamespace(Full).Equals(Package, ESearchCase::CaseSensitive));
		}
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	if (Size < 1)
	{
		return 0;
	}
	static const TCHAR* const Locales[] = {TEXT("en"), TEXT("fr"), TEXT("de"), TEXT("es"), TEXT("zh-Hans")};
	const uint8_t Selector = Data[0];
	FInternationalization::Get().SetCurrentLocale(Locales[(Selector >> 1) % 5]);

	const FString Text = TextFrom(Data + 1, Size - 1);
	FString First;
	FString Second;
	if (!Text.Split(FString::Chr(static_cast<TCHAR>(1)), &First, &Second, ESearchCase::CaseSensitive))
	{
		First = Text;
		Second.Reset();
	}
	if (Selector & 1)
	{
		FuzzNamespace(First, Second);
	}
	else
	{
		FuzzFormat(First, Second);
	}
	return 0;
}

#pragma once

#include "CoreMinimal.h"
#include "Styling/SlateBrush.h"
#include "Styling/SlateTypes.h"

// A set of named brushes, fonts, widget styles and colours. A name the set does not hold gives
// the default of its kind and is recorded once, in order, so tests can see every look-up that
// found nothing.
class SLATECORE_API ISlateStyle
{
public:
	explicit ISlateStyle(FName InStyleSetName) : StyleSetName(InStyleSetName) {}
	virtual ~ISlateStyle() = default;

	FName GetStyleSetName() const { return StyleSetName; }

	void SetBrush(FName Name, const FSlateBrush& Brush);
	void SetFont(FName Name, const FSlateFontInfo& Font);
	void SetColor(FName Name, const FLinearColor& Color);
	void SetSlateColor(FName Name, const FSlateColor& Color);
	// Declares a widget style of a type (FButtonStyle::TypeName, ...) under a name.
	void SetWidgetStyle(FName TypeName, FName Name);

	const FSlateBrush* GetBrush(FName Name) const;
	FSlateFontInfo GetFontStyle(FName Name) const;
	FLinearColor GetColor(FName Name) const;
	FSlateColor GetSlateColor(FName Name) const;
	bool HasWidgetStyle(FName TypeName, FName Name) const;
	template <typename StyleType>
	const StyleType& GetWidgetStyle(FName Name) const
	{
		static TMap<FName, StyleType> Styles;
		if (!HasWidgetStyle(StyleType::TypeName, Name))
		{
			RecordMissing(TEXT("WidgetStyle"), Name);
			Name = NAME_None;
		}
		StyleType& Style = Styles.FindOrAdd(Name);
		Style.StyleName = Name;
		return Style;
	}

	// "<Kind>:<Name>" of every look-up that found nothing, in first-miss order.
	const TArray<FString>& GetMissingNames() const { return MissingNames; }
	void ClearMissingNames() { MissingNames.Reset(); }

private:
	void RecordMissing(const TCHAR* Kind, FName Name) const;

	FName StyleSetName;
	TMap<FName, FSlateBrush> Brushes;
	TMap<FName, FSlateFontInfo> Fonts;
	TMap<FName, FSlateColor> Colors;
	TSet<FString> WidgetStyles;
	FSlateBrush DefaultBrush = FSlateBrush(FName(TEXT("Default")));
	mutable TArray<FString> MissingNames;
};

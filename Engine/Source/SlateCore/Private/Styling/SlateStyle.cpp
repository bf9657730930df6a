/*
 * Stores brushes, fonts, colours and widget style names, and answers lookups by name. A brush,
 * font or colour that is not found gives a fallback and is noted once, so callers need no null
 * check and a test can ask what was missing. FAppStyle decides which style is used: the installed
 * one, or else a core style that is filled with the built-in names on first use.
 */
#include "Styling/AppStyle.h"
#include "Styling/SlateStyle.h"

namespace
{
	// Two widget types may use the same style name; the type in front keeps their entries apart in
	// the one set.
	FString WidgetStyleKey(FName TypeName, FName Name)
	{
		return TypeName.ToString() + TEXT(":") + Name.ToString();
	}
}

void ISlateStyle::SetBrush(FName Name, const FSlateBrush& Brush)
{
	Brushes.Add(Name, Brush);
}

void ISlateStyle::SetFont(FName Name, const FSlateFontInfo& Font)
{
	Fonts.Add(Name, Font);
}

void ISlateStyle::SetColor(FName Name, const FLinearColor& Color)
{
	// The plain colour is wrapped, so SetColor and SetSlateColor share one map and the later call
	// for a name wins.
	Colors.Add(Name, FSlateColor(Color));
}

void ISlateStyle::SetSlateColor(FName Name, const FSlateColor& Color)
{
	Colors.Add(Name, Color);
}

void ISlateStyle::SetWidgetStyle(FName TypeName, FName Name)
{
	WidgetStyles.Add(WidgetStyleKey(TypeName, Name));
}

const FSlateBrush* ISlateStyle::GetBrush(FName Name) const
{
	if (const FSlateBrush* Brush = Brushes.Find(Name))
	{
		// Points at the stored brush, so it must not be used after this style is gone.
		return Brush;
	}
	RecordMissing(TEXT("Brush"), Name);
	return &DefaultBrush;
}

FSlateFontInfo ISlateStyle::GetFontStyle(FName Name) const
{
	if (const FSlateFontInfo* Font = Fonts.Find(Name))
	{
		return *Font;
	}
	RecordMissing(TEXT("Font"), Name);
	return FSlateFontInfo();
}

FLinearColor ISlateStyle::GetColor(FName Name) const
{
	const FSlateColor* Color = Colors.Find(Name);
	// A colour that has no fixed value of its own cannot be returned as a linear colour. It is
	// handled like an unknown name: recorded as missing and answered with white.
	if (Color && Color->IsColorSpecified())
	{
		return Color->GetSpecifiedColor();
	}
	RecordMissing(TEXT("Color"), Name);
	return FLinearColor::White;
}

FSlateColor ISlateStyle::GetSlateColor(FName Name) const
{
	if (const FSlateColor* Color = Colors.Find(Name))
	{
		// Returned as stored, even when it has no fixed value, unlike in GetColor.
		return *Color;
	}
	RecordMissing(TEXT("Color"), Name);
	return FSlateColor::UseForeground();
}

bool ISlateStyle::HasWidgetStyle(FName TypeName, FName Name) const
{
	return WidgetStyles.Contains(WidgetStyleKey(TypeName, Name));
}

void ISlateStyle::RecordMissing(const TCHAR* Kind, FName Name) const
{
	const FString Entry = FString(Kind) + TEXT(":") + Name.ToString();
	// Keeps each kind and name once, in the order first missed: asking twice for the brush
	// No.Such.Brush leaves the single entry Brush:No.Such.Brush.
	if (!MissingNames.Contains(Entry))
	{
		MissingNames.Add(Entry);
	}
}

namespace
{
	const ISlateStyle* GInstalledAppStyle = nullptr;

	void FillCoreStyle(ISlateStyle& Style)
	{
		for (const TCHAR* Brush : {TEXT("Brushes.Panel"), TEXT("Brushes.Recessed"), TEXT("ToolPanel.GroupBorder"), TEXT("NoBorder"), TEXT("WhiteBrush"),
				 TEXT("Icons.Help"), TEXT("Icons.Edit"), TEXT("Icons.Warning"), TEXT("Icons.Error"), TEXT("Icons.SuccessWithColor"), TEXT("Icons.ErrorWithColor")})
		{
			// The brush takes its own key as resource name, so a caller can tell from the result
			// which brush was found.
			Style.SetBrush(Brush, FSlateBrush(FName(Brush)));
		}
		Style.SetFont(TEXT("HeadingExtraSmall"), FSlateFontInfo(TEXT("HeadingExtraSmall"), 11));
		Style.SetFont(TEXT("NormalFont"), FSlateFontInfo(TEXT("NormalFont"), 10));
		Style.SetFont(TEXT("NormalFontBold"), FSlateFontInfo(TEXT("NormalFontBold"), 10));
		Style.SetFont(TEXT("PropertyWindow.NormalFont"), FSlateFontInfo(TEXT("PropertyWindow.NormalFont"), 8));
		for (const TCHAR* Text : {TEXT("NormalText"), TEXT("NormalText.Subdued"), TEXT("NormalFontBold"), TEXT("SmallText")})
		{
			Style.SetWidgetStyle(FTextBlockStyle::TypeName, Text);
		}
		for (const TCHAR* Button : {TEXT("Button"), TEXT("PrimaryButton"), TEXT("SimpleButton")})
		{
			Style.SetWidgetStyle(FButtonStyle::TypeName, Button);
		}
		for (const TCHAR* Check : {TEXT("Checkbox"), TEXT("CheckboxLookToggleButtonCheckbox"), TEXT("ToggleButtonCheckbox"), TEXT("DetailsView.SectionButton")})
		{
			Style.SetWidgetStyle(FCheckBoxStyle::TypeName, Check);
		}
		Style.SetWidgetStyle(FEditableTextBoxStyle::TypeName, TEXT("NormalEditableTextBox"));
		Style.SetWidgetStyle(FTableRowStyle::TypeName, TEXT("TableView.Row"));
		Style.SetWidgetStyle(FComboButtonStyle::TypeName, TEXT("ComboButton"));
		Style.SetColor(TEXT("Colors.Foreground"), FLinearColor(0.75f, 0.75f, 0.75f));
	}
}

void FAppStyle::FillCoreNames(ISlateStyle& Style)
{
	FillCoreStyle(Style);
}

ISlateStyle& FAppStyle::GetCoreStyle()
{
	// Built on the first call and not deleted, so references to it stay valid until the program
	// ends.
	static ISlateStyle* CoreStyle = []
	{
		ISlateStyle* Style = new ISlateStyle(TEXT("CoreStyle"));
		FillCoreStyle(*Style);
		return Style;
	}();
	return *CoreStyle;
}

const ISlateStyle& FAppStyle::Get()
{
	return GInstalledAppStyle ? *GInstalledAppStyle : GetCoreStyle();
}

// The style is not owned and must live until another is set. Null takes it out, after which Get
// returns the core style again.
void FAppStyle::SetAppStyleSet(const ISlateStyle* Style)
{
	GInstalledAppStyle = Style;
}

/*
 * Defines the style structs that a style set hands out by name. GetWidgetStyle uses a struct's
 * TypeName to check that the name was declared for that type, then writes the name into StyleName.
 */
#pragma once

#include "CoreMinimal.h"
#include "Styling/SlateColor.h"

// The named styles of the widget set. A style is known by the name it was looked up with.
struct FSlateWidgetStyle
{
	// NAME_None when the look-up found no declared style.
	FName StyleName;
};

struct FSlateFontInfo
{
	FSlateFontInfo() = default;
	FSlateFontInfo(FName InName, int32 InSize) : FontName(InName), Size(InSize) {}
	FName FontName;
	int32 Size = 10;
	bool operator==(const FSlateFontInfo& Other) const { return FontName == Other.FontName && Size == Other.Size; }
};

struct FTextBlockStyle : public FSlateWidgetStyle
{
	// Must match the type name passed to SetWidgetStyle, or the look-up counts as missing.
	static const FName TypeName;
	FSlateFontInfo Font;
	FSlateColor ColorAndOpacity;
};

struct FButtonStyle : public FSlateWidgetStyle
{
	static const FName TypeName;
};

struct FCheckBoxStyle : public FSlateWidgetStyle
{
	static const FName TypeName;
};

struct FEditableTextBoxStyle : public FSlateWidgetStyle
{
	static const FName TypeName;
};

struct FTableRowStyle : public FSlateWidgetStyle
{
	static const FName TypeName;
};

struct FComboButtonStyle : public FSlateWidgetStyle
{
	static const FName TypeName;
};

// Inline lets every file that includes this header share one definition.
inline const FName FTextBlockStyle::TypeName(TEXT("FTextBlockStyle"));
inline const FName FButtonStyle::TypeName(TEXT("FButtonStyle"));
inline const FName FCheckBoxStyle::TypeName(TEXT("FCheckBoxStyle"));
inline const FName FEditableTextBoxStyle::TypeName(TEXT("FEditableTextBoxStyle"));
inline const FName FTableRowStyle::TypeName(TEXT("FTableRowStyle"));
inline const FName FComboButtonStyle::TypeName(TEXT("FComboButtonStyle"));

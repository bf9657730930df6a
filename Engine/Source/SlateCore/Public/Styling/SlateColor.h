/*
 * Describes a colour that is either literal or a reference to the style. Kind says which payload
 * field counts, if any; the constructors and static makers set it. Nothing here turns a style
 * index into an actual colour, so that is left to whoever reads it.
 */
#pragma once

#include "CoreMinimal.h"
#include "Math/Color.h"

// The colours of the application style, by index. The indices are the engine's: code and data name
// a colour by its number (Foreground is 21, AccentBlue 30, AccentOrange 34, AccentGreen 36).
enum class EStyleColor : uint8
{
	// Values follow from position alone: an entry added before Foreground would make it 22, shift
	// every later number and fail the check below.
	Black,
	Background,
	Title,
	WindowBorder,
	Foldout,
	Input,
	InputOutline,
	Recessed,
	Panel,
	Header,
	Dropdown,
	DropdownOutline,
	Hover,
	Hover2,
	White,
	White25,
	Highlight,
	Primary,
	PrimaryHover,
	PrimaryPress,
	Secondary,
	Foreground,
	ForegroundHover,
	ForegroundInverted,
	ForegroundHeader,
	Select,
	SelectInactive,
	SelectParent,
	SelectHover,
	Notifications,
	AccentBlue,
	AccentPurple,
	AccentPink,
	AccentRed,
	AccentOrange,
	AccentYellow,
	AccentGreen,
	AccentBrown,
	AccentBlack,
	AccentGray,
	AccentWhite,
	AccentFolder,
	Warning,
	Error,
	Success
};
static_assert(static_cast<uint8>(EStyleColor::Foreground) == 21 && static_cast<uint8>(EStyleColor::AccentBlue) == 30
		&& static_cast<uint8>(EStyleColor::AccentOrange) == 34 && static_cast<uint8>(EStyleColor::AccentGreen) == 36,
	"style colour indices are the engine's");

// A colour given directly, by style index, or as the subdued foreground.
class FSlateColor
{
public:
	FSlateColor() = default;
	FSlateColor(const FLinearColor& InColor) : Color(InColor), Kind(EKind::Specified) {}
	FSlateColor(EStyleColor InStyleColor) : StyleColor(InStyleColor), Kind(EKind::StyleIndex) {}

	static FSlateColor UseForeground() { return FSlateColor(EKind::Foreground); }
	static FSlateColor UseSubduedForeground() { return FSlateColor(EKind::SubduedForeground); }

	bool IsColorSpecified() const { return Kind == EKind::Specified; }
	bool IsStyleColor() const { return Kind == EKind::StyleIndex; }
	bool IsSubduedForeground() const { return Kind == EKind::SubduedForeground; }
	// Check the kind first: the getters return their field whatever it is, so a default colour
	// gives White here and 21 from GetStyleColorIndex.
	const FLinearColor& GetSpecifiedColor() const { return Color; }
	EStyleColor GetStyleColor() const { return StyleColor; }
	int32 GetStyleColorIndex() const { return static_cast<int32>(StyleColor); }

	bool operator==(const FSlateColor& Other) const
	{
		// A payload is compared only when its kind uses it. AccentBlue and AccentRed share a kind
		// but differ as 30 and 33. A default colour equals UseForeground() but not
		// FSlateColor(EStyleColor::Foreground), whose kind is StyleIndex.
		return Kind == Other.Kind && (Kind != EKind::Specified || Color == Other.Color) && (Kind != EKind::StyleIndex || StyleColor == Other.StyleColor);
	}

private:
	enum class EKind : uint8
	{
		Foreground,
		Specified,
		StyleIndex,
		SubduedForeground
	};
	explicit FSlateColor(EKind InKind) : Kind(InKind) {}

	FLinearColor Color = FLinearColor::White;
	EStyleColor StyleColor = EStyleColor::Foreground;
	EKind Kind = EKind::Foreground;
};

/*
 * Wraps a visibility kind in a small value type with named constants, and folds the five kinds
 * into a yes or no through IsVisible.
 */
#pragma once

#include "CoreTypes.h"

// Whether a widget is shown. Collapsed and Hidden are not visible; the hit-test variants are.
struct EVisibility
{
	enum class EKind : uint8
	{
		Visible,
		Collapsed,
		Hidden,
		HitTestInvisible,
		SelfHitTestInvisible
	};

	static const EVisibility Visible;
	static const EVisibility Collapsed;
	static const EVisibility Hidden;
	static const EVisibility HitTestInvisible;
	static const EVisibility SelfHitTestInvisible;

	constexpr EVisibility() : Kind(EKind::Visible) {}
	constexpr explicit EVisibility(EKind InKind) : Kind(InKind) {}

	// HitTestInvisible and Visible both give true here, yet operator== tells them apart.
	bool IsVisible() const { return Kind != EKind::Collapsed && Kind != EKind::Hidden; }
	bool operator==(const EVisibility& Other) const { return Kind == Other.Kind; }
	bool operator!=(const EVisibility& Other) const { return Kind != Other.Kind; }

	EKind Kind;
};

// The constants are defined here because a constexpr object needs a complete type, which
// EVisibility is not inside its own body.
inline constexpr EVisibility EVisibility::Visible{EVisibility::EKind::Visible};
inline constexpr EVisibility EVisibility::Collapsed{EVisibility::EKind::Collapsed};
inline constexpr EVisibility EVisibility::Hidden{EVisibility::EKind::Hidden};
inline constexpr EVisibility EVisibility::HitTestInvisible{EVisibility::EKind::HitTestInvisible};
inline constexpr EVisibility EVisibility::SelfHitTestInvisible{EVisibility::EKind::SelfHitTestInvisible};

#pragma once

#include "CoreTypes.h"

enum EHorizontalAlignment : uint8
{
	HAlign_Fill,
	HAlign_Left,
	HAlign_Center,
	HAlign_Right
};

enum EVerticalAlignment : uint8
{
	VAlign_Fill,
	VAlign_Top,
	VAlign_Center,
	VAlign_Bottom
};

enum EOrientation : uint8
{
	Orient_Horizontal,
	Orient_Vertical
};

// How a text edit ended.
namespace ETextCommit
{
	enum Type : uint8
	{
		Default,
		OnEnter,
		OnUserMovedFocus,
		OnCleared
	};
}

// What caused a selection change.
namespace ESelectInfo
{
	enum Type : uint8
	{
		OnKeyPress,
		OnNavigation,
		OnMouseClick,
		Direct
	};
}

enum class ECheckBoxState : uint8
{
	Unchecked,
	Checked,
	Undetermined
};

namespace ESelectionMode
{
	enum Type : uint8
	{
		None,
		Single,
		SingleToggle,
		Multi
	};
}

// How a text wraps: the stand-in only records the choice.
enum class ETextWrappingPolicy : uint8
{
	DefaultWrapping,
	AllowPerCharacterWrapping
};

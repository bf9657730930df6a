#pragma once

#include "CoreMinimal.h"

namespace EAppMsgType
{
	enum Type : uint8
	{
		Ok,
		YesNo,
		OkCancel,
		YesNoCancel,
		CancelRetryContinue,
		YesNoYesAllNoAll,
		YesNoYesAllNoAllCancel,
		YesNoYesAll
	};
}

namespace EAppReturnType
{
	enum Type : uint8
	{
		No,
		Yes,
		YesAll,
		NoAll,
		Cancel,
		Ok,
		Retry,
		Continue
	};
}

// A modal message box. Nothing is shown: the answer comes from the dialog script
// (Framework/Application/DialogScript.h), which records the question.
struct SLATE_API FMessageDialog
{
	static EAppReturnType::Type Open(EAppMsgType::Type MessageType, const FText& Message, const FText* OptTitle = nullptr);
	static EAppReturnType::Type Open(EAppMsgType::Type MessageType, EAppReturnType::Type DefaultValue, const FText& Message, const FText* OptTitle = nullptr);
};

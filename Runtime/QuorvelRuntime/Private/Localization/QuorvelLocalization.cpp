#include "QuorvelLocalization.h"

#include "Common/QuorvelAscii.h"

bool QuorvelLocalization::IsCulture(const FString& Text)
{
	const int32 Length = Text.Len();
	if (Length < 1 || Length > 64)
	{
		return false;
	}
	int32 PartIndex = 0;
	int32 PartLength = 0;
	for (int32 Index = 0; Index <= Length; ++Index)
	{
		if (Index == Length || Text[Index] == TEXT('-'))
		{
			const int32 MinLength = PartIndex == 0 ? 2 : 1;
			if (PartLength < MinLength || PartLength > 8)
			{
				return false;
			}
			++PartIndex;
			PartLength = 0;
			continue;
		}
		const TCHAR C = Text[Index];
		if (!QuorvelAscii::IsLetter(C) && !(PartIndex > 0 && QuorvelAscii::IsDigit(C)))
		{
			return false;
		}
		++PartLength;
	}
	return true;
}

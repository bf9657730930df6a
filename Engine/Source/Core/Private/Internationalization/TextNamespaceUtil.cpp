/*
 * Adds, reads and removes the package suffix at the end of a text namespace: "Menu" with package
 * "ABC" becomes "Menu [ABC]". The functions share one finder, so they agree on what counts as a
 * suffix, and text without one is treated as a plain namespace.
 */
#include "Internationalization/TextNamespaceUtil.h"

namespace
{
	// Index of the " [" that opens the package suffix, or INDEX_NONE.
	int32 FindPackageSuffix(const FString& Namespace)
	{
		const int32 Len = Namespace.Len();
		// The shortest possible suffix, " []", has three characters. For "Menu [ABC]" the marker
		// is at 5 and the result is 4, the index of the space; "Menu[ABC]" has no space and so no
		// suffix.
		if (Len < 3 || Namespace[Len - 1] != TextNamespaceUtil::PackageNamespaceEndMarker)
		{
			return INDEX_NONE;
		}
		int32 StartMarker = INDEX_NONE;
		if (!Namespace.FindLastChar(TextNamespaceUtil::PackageNamespaceStartMarker, StartMarker) || StartMarker == 0 || Namespace[StartMarker - 1] != TEXT(' '))
		{
			return INDEX_NONE;
		}
		return StartMarker - 1;
	}
}

FString TextNamespaceUtil::BuildFullNamespace(const FString& InTextNamespace, const FString& InPackageNamespace, const bool bAlwaysApplyPackageNamespace)
{
	// An empty package leaves any existing suffix in place, even with
	// bAlwaysApplyPackageNamespace.
	if (InPackageNamespace.IsEmpty())
	{
		return InTextNamespace;
	}
	const int32 Suffix = FindPackageSuffix(InTextNamespace);
	if (Suffix != INDEX_NONE && !bAlwaysApplyPackageNamespace)
	{
		return InTextNamespace;
	}
	// The old suffix is cut first, so "Menu [Old]" becomes "Menu [New]", not "Menu [Old] [New]".
	FString Result = Suffix != INDEX_NONE ? InTextNamespace.Left(Suffix) : InTextNamespace;
	Result.AppendChar(TEXT(' '));
	Result.AppendChar(PackageNamespaceStartMarker);
	Result.Append(InPackageNamespace);
	Result.AppendChar(PackageNamespaceEndMarker);
	return Result;
}

FString TextNamespaceUtil::ExtractPackageNamespace(const FString& InTextNamespace)
{
	const int32 Suffix = FindPackageSuffix(InTextNamespace);
	if (Suffix == INDEX_NONE)
	{
		return FString();
	}
	// Between " [" and the closing "]".
	return InTextNamespace.Mid(Suffix + 2, InTextNamespace.Len() - Suffix - 3);
}

FString TextNamespaceUtil::StripPackageNamespace(const FString& InTextNamespace)
{
	const int32 Suffix = FindPackageSuffix(InTextNamespace);
	return Suffix == INDEX_NONE ? InTextNamespace : InTextNamespace.Left(Suffix);
}

void TextNamespaceUtil::StripPackageNamespaceInline(FString& InOutTextNamespace)
{
	const int32 Suffix = FindPackageSuffix(InOutTextNamespace);
	if (Suffix != INDEX_NONE)
	{
		InOutTextNamespace.LeftInline(Suffix);
	}
}

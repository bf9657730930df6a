/*
 * Carries the column descriptions of a list as plain data: Column starts one from its id, chained
 * setters fill it in, and Construct stores the finished array.
 */
#pragma once

#include "CoreMinimal.h"
#include "Widgets/DeclarativeSyntaxSupport.h"

// The column headings of a list.
class SLATE_API SHeaderRow : public SWidget
{
public:
	struct FColumn
	{
		FName ColumnId;
		FText Label;
		float FillWidthValue = 1.0f;

		// Returns the column itself so that calls can be chained inside a declaration.
		FColumn& DefaultLabel(const FText& InLabel) { Label = InLabel; return *this; }
		FColumn& FillWidth(float InFill) { FillWidthValue = InFill; return *this; }
	};

	SLATE_BEGIN_ARGS(SHeaderRow) {}
		SLATE_SLOT_ARGUMENT(FColumn, Columns)
	SLATE_END_ARGS()

	static FColumn Column(FName InColumnId)
	{
		FColumn Result;
		Result.ColumnId = InColumnId;
		return Result;
	}
	void Construct(const FArguments& InArgs) { Columns = InArgs._Columns; }
	const TArray<FColumn>& GetColumns() const { return Columns; }

private:
	TArray<FColumn> Columns;
};

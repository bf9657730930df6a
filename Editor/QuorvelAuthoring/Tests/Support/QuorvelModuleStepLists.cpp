/*
 * Tells, from two constant tables, which named steps a start-up or a shut-down of a given kind
 * walks. Each row carries a mask of the kinds that include it, and Select keeps the rows whose
 * mask has the asked kind's bit, so the order of the rows is the order of the result. The two
 * enums use overlapping bits, so a table may only be queried with a bit of its own enum.
 */
#include "QuorvelModuleStepLists.h"

namespace
{
	// The enumerator's value is the bit's position: InteractiveEditor is 4 and gives 16. A uint8
	// has room for eight kinds.
	constexpr uint8 Bit(EQuorvelRunKind Kind)
	{
		return uint8(1u << uint8(Kind));
	}

	// Here Commandlet is 0 and gives 1, whereas the run kind of the same name gives 4.
	constexpr uint8 Bit(EQuorvelShutdownKind Kind)
	{
		return uint8(1u << uint8(Kind));
	}

	// The masks build on each other: Editors is 8 + 16 = 24, ModRuns adds 4 for 28, and AllRuns
	// adds 1 and 2 for 31.
	constexpr uint8 Editors = Bit(EQuorvelRunKind::UnattendedEditor) | Bit(EQuorvelRunKind::InteractiveEditor);
	constexpr uint8 ModRuns = Editors | Bit(EQuorvelRunKind::Commandlet);
	constexpr uint8 AllRuns = ModRuns | Bit(EQuorvelRunKind::GuiExport) | Bit(EQuorvelRunKind::DescribeBaselines);

	struct FNamedStep
	{
		const TCHAR* Name;
		uint8 Kinds;
	};

	// Moving a row changes the expected order for every kind in its mask. GuiExport, for instance,
	// selects just "editor texts" and "GUI export".
	const FNamedStep StartupSteps[] = {
		{TEXT("editor texts"), AllRuns},
		{TEXT("single interactive editor"), Bit(EQuorvelRunKind::InteractiveEditor)},
		{TEXT("GUI export"), Bit(EQuorvelRunKind::GuiExport)},
		{TEXT("authoring layout"), ModRuns | Bit(EQuorvelRunKind::DescribeBaselines)},
		{TEXT("SDK baseline description"), Bit(EQuorvelRunKind::DescribeBaselines)},
		{TEXT("Mod project file"), ModRuns},
		{TEXT("Mod project JSON"), ModRuns},
		{TEXT("Mod identity"), ModRuns},
		{TEXT("Mod source against the SDK"), ModRuns},
		{TEXT("SDK editor binding"), ModRuns},
		{TEXT("translation-only Mod"), ModRuns},
		{TEXT("launcher workspace"), Editors},
		{TEXT("SDK dependency mount"), ModRuns},
		{TEXT("Mod workspace"), ModRuns},
		{TEXT("function override hook"), ModRuns},
		{TEXT("read-only policies"), ModRuns},
		{TEXT("protection hooks"), ModRuns},
		{TEXT("editor play source"), ModRuns},
		{TEXT("Mod content mount"), ModRuns},
		{TEXT("author language"), Editors},
		{TEXT("world partition loading"), Editors},
		{TEXT("editor trim"), ModRuns},
		{TEXT("name usage details"), ModRuns},
		{TEXT("editing hooks"), ModRuns},
		{TEXT("workspace state"), ModRuns},
		{TEXT("start-up map"), Editors},
		{TEXT("play mounts"), Editors},
		{TEXT("tab spawners"), Editors},
		{TEXT("menus"), Editors},
		{TEXT("class viewer filter"), Editors},
		{TEXT("action menu filter"), Editors},
		{TEXT("deferred start-up"), Editors},
		{TEXT("drop guard"), Editors},
		{TEXT("content browser badges"), Editors},
		{TEXT("live SDK sync"), Editors},
		{TEXT("automatic source check"), Editors},
	};

	constexpr uint8 AnyShutdown = Bit(EQuorvelShutdownKind::Commandlet) | Bit(EQuorvelShutdownKind::EarlyEditor) | Bit(EQuorvelShutdownKind::Editor);
	constexpr uint8 EditorShutdowns = Bit(EQuorvelShutdownKind::EarlyEditor) | Bit(EQuorvelShutdownKind::Editor);

	// This order is not the start-up order reversed: "play mounts" comes before "live SDK sync" in
	// both tables. A new row belongs where the shut-down walks it.
	const FNamedStep ShutdownSteps[] = {
		{TEXT("asset registry hook"), AnyShutdown},
		{TEXT("automatic source check"), AnyShutdown},
		{TEXT("editor state"), AnyShutdown},
		{TEXT("source saves"), AnyShutdown},
		{TEXT("asset reference filter"), AnyShutdown},
		{TEXT("play toolbar"), AnyShutdown},
		{TEXT("post-engine-init bindings"), AnyShutdown},
		{TEXT("play mounts"), AnyShutdown},
		{TEXT("start-up map"), AnyShutdown},
		{TEXT("live SDK sync"), AnyShutdown},
		{TEXT("read-only policies"), AnyShutdown},
		{TEXT("content browser badges"), AnyShutdown},
		{TEXT("package saved handler"), AnyShutdown},
		{TEXT("deferred start-up"), AnyShutdown},
		{TEXT("protection hooks"), AnyShutdown},
		{TEXT("play session"), AnyShutdown},
		{TEXT("editor play source"), AnyShutdown},
		{TEXT("editing hooks"), AnyShutdown},
		{TEXT("Blueprint filters"), EditorShutdowns},
		{TEXT("placement rule"), EditorShutdowns},
		{TEXT("trim permissions"), EditorShutdowns},
		{TEXT("level editor guards"), EditorShutdowns},
		{TEXT("menus"), EditorShutdowns},
		{TEXT("tab spawners"), Bit(EQuorvelShutdownKind::Editor)},
	};

	// N is deduced from the table, so adding a row needs no count to be updated.
	template <int32 N>
	TArray<FString> Select(const FNamedStep (&Steps)[N], uint8 Kind)
	{
		TArray<FString> Result;
		for (const FNamedStep& Step : Steps)
		{
			// For a commandlet start-up the bit is 4: a row with Editors gives 24 & 4 = 0 and is
			// left out, one with ModRuns gives 28 & 4 = 4 and stays.
			if ((Step.Kinds & Kind) != 0)
			{
				Result.Add(Step.Name);
			}
		}
		return Result;
	}
}

TArray<FString> QuorvelModuleStepLists::Startup(EQuorvelRunKind Kind)
{
	return Select(StartupSteps, Bit(Kind));
}

// Last is looked up in the list already selected for Kind, so a step of another kind stops at the
// check, as "menus" does for Commandlet.
TArray<FString> QuorvelModuleStepLists::StartupUntil(EQuorvelRunKind Kind, const TCHAR* Last)
{
	TArray<FString> Steps = Startup(Kind);
	const int32 At = Steps.Find(Last);
	checkf(At != INDEX_NONE, TEXT("StartupUntil may only be called with a step of the kind's start-up"));
	// The index is zero-based, so the + 1 keeps Last itself: stopping at index 1 leaves two names.
	Steps.SetNum(At + 1);
	return Steps;
}

TArray<FString> QuorvelModuleStepLists::Shutdown(EQuorvelShutdownKind Kind)
{
	return Select(ShutdownSteps, Bit(Kind));
}

FString QuorvelModuleStepLists::Join(const TArray<FString>& Steps)
{
	return FString::Join(Steps, TEXT(", "));
}

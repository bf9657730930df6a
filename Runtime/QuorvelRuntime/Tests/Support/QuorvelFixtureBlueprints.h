#pragma once

#include "CoreMinimal.h"

#include <string>
#include <vector>

// The Blueprints a fixture Mod ships in its "content.pak", made with the engine's Blueprint class
// builder and script assembler and saved as a Mod's cooked packages are:
//
// - "Blueprints/BP_ModEntry": the entry, deriving from UQuorvelEntry, with BP_ModActor as its
//   start-up actor. OnModStart runs the default start, prints "start <Mod id>" and creates a
//   BP_ModData object that it ties to the Mod with TrackCreatedModObject; OnModStop prints
//   "stop <Mod id>" and runs the default stop. Printed lines reach the log as
//   "[<entry name>] <text>" in the category LogBlueprintUserMessages.
// - "Blueprints/BP_ModActor": a Mod actor (AQuorvelActor) that, when it begins, starts a looping
//   timer of 0.5 s counting TimerCalls and a Delay of 2 s counting DelayCalls.
// - "Blueprints/BP_ModData": a plain object class.
namespace QuorvelFixtureBlueprints
{
	struct FBlueprintFile
	{
		// Below the Mod's content root, e.g. "Blueprints/BP_ModEntry.uasset".
		std::string Path;
		std::string Bytes;
		// The catalog record of its generated class (JSON object text), with its true ancestors.
		std::string CatalogType;
	};

	// How the entry Blueprint is made.
	enum class EEntry : uint8
	{
		// The entry described above.
		Normal,
		// The same entry marked abstract, as its catalog record says.
		Abstract,
		// A plain object Blueprint instead of an entry.
		NotAnEntry,
		// Marked abstract after its catalog record (not abstract) was written.
		ChangedAfterCatalog,
	};

	// The Mod's files, made once per namespace and kind of entry. ModId names the Mod in the printed
	// lines and the catalog's stable ids, ModGuid is what the entry hands TrackCreatedModObject, and
	// Namespace is its content root's name.
	const std::vector<FBlueprintFile>& Files(const std::string& ModId, const FGuid& ModGuid, const std::string& Namespace, EEntry Entry = EEntry::Normal);

	// The class path of a generated class: Name is "BP_ModEntry", "BP_ModActor" or "BP_ModData".
	FString ClassPath(const std::string& Namespace, const TCHAR* Name);
}

#pragma once

#include "CoreMinimal.h"

// The game's own assets in its SDK, as the SDK's maker saves them under "/Game/Host/": a pawn
// Blueprint with input events (an axis, a key and an action), a custom event playing a timeline,
// one variable getter that two events share and a function graph; a table of key chords; a
// skeleton; a texture; a material; and a World Partition map with a placed mesh and an actor
// without a root (each saved in a package of its own), World Settings, a Level Blueprint with a
// custom event and a sub-level of its own. Every node and placed actor has a fixed identity, so
// the same assets are written on every run.
struct FQuorvelHostAssets
{
	static constexpr const TCHAR* Blueprint = TEXT("/Game/Host/BP_Host");
	static constexpr const TCHAR* Table = TEXT("/Game/Host/DT_Host");
	static constexpr const TCHAR* Skeleton = TEXT("/Game/Host/SK_Host");
	static constexpr const TCHAR* Texture = TEXT("/Game/Host/T_Host");
	static constexpr const TCHAR* Material = TEXT("/Game/Host/M_Host");
	static constexpr const TCHAR* Map = TEXT("/Game/Host/Maps/L_Host");
	static constexpr const TCHAR* SubLevel = TEXT("/Game/Host/Maps/L_Host_Sub");

	// Every package above, in the order written.
	static TArray<FString> Packages();
	// Makes the assets in memory and saves them under ContentDir, the folder of "/Game/". The
	// objects made are moved aside once saved, so that a later load reads the files.
	static void Write(const FString& ContentDir);
};

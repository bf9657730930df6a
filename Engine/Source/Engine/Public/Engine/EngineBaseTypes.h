#pragma once

#include "CoreMinimal.h"

// Basic engine values shared by worlds, drivers and travel. The numbers are the engine's.

enum ENetMode
{
	NM_Standalone = 0,
	NM_DedicatedServer = 1,
	NM_ListenServer = 2,
	NM_Client = 3,
	NM_MAX
};

enum ENetRole : int
{
	ROLE_None,
	ROLE_SimulatedProxy,
	ROLE_AutonomousProxy,
	ROLE_Authority,
	ROLE_MAX
};

enum ETravelType
{
	TRAVEL_Absolute = 0,
	TRAVEL_Partial = 1,
	TRAVEL_Relative = 2,
	TRAVEL_MAX
};

namespace ENetworkFailure
{
	enum Type
	{
		NetDriverAlreadyExists,
		NetDriverCreateFailure,
		NetDriverListenFailure,
		ConnectionLost,
		ConnectionTimeout,
		FailureReceived,
		OutdatedClient,
		OutdatedServer,
		PendingConnectionFailure,
		NetGuidMismatch,
		NetChecksumMismatch
	};
}

namespace EBrowseReturnVal
{
	enum Type
	{
		Success,
		Failure,
		Pending
	};
}

// The tick switches of an actor or component. Nothing ticks unless bCanEverTick is set.
struct FTickFunction
{
	bool bCanEverTick = false;
	bool bStartWithTickEnabled = true;
	bool bTickEvenWhenPaused = false;
	float TickInterval = 0.0f;

	bool IsTickFunctionEnabled() const { return bCanEverTick && bTickEnabled; }
	void SetTickFunctionEnable(bool bInEnabled) { bTickEnabled = bInEnabled; }

private:
	friend class AActor;
	friend class UActorComponent;
	bool bTickEnabled = true;
};

struct FActorTickFunction : public FTickFunction
{
};

struct FActorComponentTickFunction : public FTickFunction
{
};

// A travel or connection address: "[protocol:][//]host[:port][/map][?option...][#portal]", or a
// map path with options ("/Game/Maps/Arena?listen"). Text without a host names a map.
//
// Parsing rules of this engine:
// - A leading "<letters>:" of two or more letters (not followed by a port number) is the
//   protocol; the protocol "unreal" is the default and is given to a URL that names no protocol.
// - The text before the first '/' names a host when it starts with "//", contains a '.', a ':'
//   or a '[' (bracketed IPv6 literal), and is not a map file name ending in ".umap". A host
//   holding a bracket other than those of a whole bracketed literal is invalid. A port
//   follows the last ':' outside brackets; a port that is not 1 to 10 decimal digits, or that
//   exceeds 65535, makes the URL invalid.
// - A map path keeps its leading '/'; a map after a host gets one. ".umap" is removed from map
//   paths that start with '/'.
// - Options follow '?', each one "Key" or "Key=Value"; empty options are dropped. The portal
//   follows '#'.
// - Text holding a blank, a quote or a control character is invalid.
struct ENGINE_API FURL
{
	FString Protocol;
	FString Host;
	int32 Port;
	int32 Valid;
	FString Map;
	FString RedirectURL;
	TArray<FString> Op;
	FString Portal;

	static const TCHAR* DefaultProtocol() { return TEXT("unreal"); }
	static constexpr int32 DefaultPort = 7777;
	// The map of a URL that names none: the game's default map from the engine configuration
	// ("/Script/EngineSettings.GameMapsSettings", "GameDefaultMap"), else "/Game/Maps/Entry".
	static FString DefaultMap();

	// A local URL of the map LocalFilename (the default map when null).
	explicit FURL(const TCHAR* LocalFilename = nullptr);
	// Parses TextURL. A relative travel keeps the base's protocol, host, port and options where
	// the text does not replace them; an absolute travel starts from the defaults.
	FURL(const FURL* Base, const TCHAR* TextURL, ETravelType Type);

	// Without FullyQualified, the default protocol and port are left out. The fully qualified
	// form of a URL without host whose map starts with a digit ("unreal:12") reads back as a host
	// and port; such maps keep their round trip only in the short form.
	FString ToString(bool FullyQualified = false) const;
	// "host:port" ("[host]:port" for an IPv6 literal).
	FString GetHostPortString() const;
	bool IsInternal() const;
	bool IsLocalInternal() const;

	// Adds "Key" or "Key=Value", replacing an option with the same key (ignoring case).
	void AddOption(const TCHAR* Str);
	void RemoveOption(const TCHAR* Key);
	// True when an option has the key Test (ignoring case).
	bool HasOption(const TCHAR* Test) const;
	// The text after Match of the first option that begins with Match (ignoring case), where
	// Match is a whole key ("Name=" or "listen"); Default when there is none.
	const TCHAR* GetOption(const TCHAR* Match, const TCHAR* Default) const;

	bool operator==(const FURL& Other) const;
};

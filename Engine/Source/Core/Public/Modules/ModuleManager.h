#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "Delegates/Delegate.h"
#include "Misc/AssertionMacros.h"
#include "Modules/ModuleInterface.h"
#include "Templates/Function.h"
#include "UObject/NameTypes.h"

#include <mutex>

enum class EModuleChangeReason
{
	ModuleLoaded,
	ModuleUnloaded,
	PluginDirectoryChanged
};

// Loads and starts modules. Every module that IMPLEMENT_MODULE registers exists; LoadModule creates
// its instance and runs StartupModule; UnloadModule runs ShutdownModule and destroys it. At shutdown
// modules stop in the reverse order of their start.
//
// A module that no library of the program registered may be one of the project's own, built for
// this engine: LoadModule then loads the library "lib<Module>.so" from the project's
// "Binaries/Win64/" folder (module names of letters, digits and "_" only), whose static
// initialisers register it, and goes on as for any other module. A library that does not load is
// logged with the loader's reason and the module does not exist. Unloading a project module (other
// than at shutdown) closes its library once none of its modules is loaded, and the modules it
// registered no longer exist: a later LoadModule looks in the project's folder again.
class CORE_API FModuleManager
{
public:
	typedef IModuleInterface* (*FInitializeModuleFunction)();

	static FModuleManager& Get();

	bool ModuleExists(const TCHAR* ModuleName) const;
	bool IsModuleLoaded(const FName ModuleName) const;
	// nullptr when no such module exists.
	IModuleInterface* LoadModule(const FName ModuleName);
	// A missing module is fatal.
	IModuleInterface& LoadModuleChecked(const FName ModuleName);
	IModuleInterface* GetModule(const FName ModuleName);
	bool UnloadModule(const FName ModuleName, bool bIsShutdown = false);
	// Shuts down the loaded modules that allow it, newest first.
	void UnloadModulesAtShutdown();
	// Names of the existing modules matching a pattern with "*" and "?" (ignoring case), in
	// registration order.
	void FindModules(const TCHAR* WildcardWithoutExtension, TArray<FName>& OutModules) const;
	int32 GetModuleCount() const;
	// Loaded modules in start order.
	TArray<FName> GetLoadedModuleNames() const;

	void RegisterStaticallyLinkedModule(const FName ModuleName, FInitializeModuleFunction Initializer);

	DECLARE_EVENT_TwoParams(FModuleManager, FModulesChangedEvent, FName, EModuleChangeReason);
	FModulesChangedEvent& OnModulesChanged() { return ModulesChangedEvent; }

	template <typename TModuleInterface>
	static TModuleInterface& LoadModuleChecked(const FName ModuleName)
	{
		return static_cast<TModuleInterface&>(Get().LoadModuleChecked(ModuleName));
	}
	template <typename TModuleInterface>
	static TModuleInterface* LoadModulePtr(const FName ModuleName)
	{
		return static_cast<TModuleInterface*>(Get().LoadModule(ModuleName));
	}
	template <typename TModuleInterface>
	static TModuleInterface& GetModuleChecked(const FName ModuleName)
	{
		IModuleInterface* Module = Get().GetModule(ModuleName);
		checkf(Module != nullptr, TEXT("GetModuleChecked may only be called for a loaded module (%s)"), *ModuleName.ToString());
		return static_cast<TModuleInterface&>(*Module);
	}
	template <typename TModuleInterface>
	static TModuleInterface* GetModulePtr(const FName ModuleName)
	{
		return static_cast<TModuleInterface*>(Get().GetModule(ModuleName));
	}

private:
	FModuleManager() = default;

	struct FModuleInfo
	{
		FName Name;
		FInitializeModuleFunction Initializer = nullptr;
		IModuleInterface* Module = nullptr;
		// The project library that registered the module; null for the program's own libraries.
		void* ProjectLibrary = nullptr;
	};

	FModuleInfo* FindInfo(const FName ModuleName);
	// Closes a project library whose modules are all unloaded and forgets the modules it registered.
	void CloseProjectLibrary(void* Library);
	const FModuleInfo* FindInfo(const FName ModuleName) const;

	mutable std::recursive_mutex Mutex;
	TArray<FModuleInfo> Modules;
	TArray<FName> LoadOrder;
	FModulesChangedEvent ModulesChangedEvent;
};

template <class ModuleClass>
class FStaticallyLinkedModuleRegistrant
{
public:
	explicit FStaticallyLinkedModuleRegistrant(const TCHAR* ModuleName)
	{
		FModuleManager::Get().RegisterStaticallyLinkedModule(FName(ModuleName), &Initialize);
	}

private:
	static IModuleInterface* Initialize() { return new ModuleClass(); }
};

// Registers the module with the module manager when its library loads. Module libraries are linked
// into the program here rather than opened by a loader, so the registration is the entry point.
#define IMPLEMENT_MODULE(ModuleImplClass, ModuleName) \
	static FStaticallyLinkedModuleRegistrant<ModuleImplClass> ModuleRegistrant##ModuleName(TEXT(#ModuleName));

#define IMPLEMENT_GAME_MODULE(ModuleImplClass, ModuleName) IMPLEMENT_MODULE(ModuleImplClass, ModuleName)
#define IMPLEMENT_PRIMARY_GAME_MODULE(ModuleImplClass, ModuleName, GameName) IMPLEMENT_MODULE(ModuleImplClass, ModuleName)

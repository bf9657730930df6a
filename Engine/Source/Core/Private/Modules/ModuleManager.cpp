/*
 * Keeps the list of known modules and takes them through loading, startup, shutdown and
 * destruction. Modules enter the list through RegisterStaticallyLinkedModule, which also serves
 * the static initialisers of project libraries that LoadModule opens. LoadOrder records what is
 * loaded, so that shutdown can run backwards. One recursive mutex guards both lists; LoadModule
 * and UnloadModule release it before they call into a module or broadcast a change.
 */
#include "Modules/ModuleManager.h"

#include "Containers/StringConv.h"
#include "Logging/CoreLogCategories.h"
#include "Misc/Char.h"
#include "Misc/Paths.h"

#include <dlfcn.h>

IMPLEMENT_MODULE(FDefaultModuleImpl, Core)

namespace
{
	// Compares the whole text without regard to case; "*" stands for any run of characters, also
	// an empty one, and "?" for exactly one.
	bool MatchesWildcard(const TCHAR* Pattern, const TCHAR* Text)
	{
		// Iterative match with back-tracking to the last "*".
		const TCHAR* StarPattern = nullptr;
		const TCHAR* StarText = nullptr;
		while (*Text)
		{
			if (*Pattern == TEXT('*'))
			{
				StarPattern = ++Pattern;
				StarText = Text;
			}
			else if (*Pattern == TEXT('?') || (*Pattern && FChar::ToLower(*Pattern) == FChar::ToLower(*Text)))
			{
				++Pattern;
				++Text;
			}
			else if (StarPattern)
			{
				// Lets the last "*" take one more character and tries again. For "*Core" and
				// "CoreCore" the first try ends with text left over; it succeeds once "*" has
				// taken the first "Core".
				Pattern = StarPattern;
				Text = ++StarText;
			}
			else
			{
				return false;
			}
		}
		// The text is used up, so what remains of the pattern may only be "*".
		while (*Pattern == TEXT('*'))
		{
			++Pattern;
		}
		return *Pattern == 0;
	}

	// The project's own library of a module, "<project>/Binaries/Win64/lib<Module>.so", loaded so
	// that its static initialisers register the module; null when there is none or it does not load.
	void* LoadProjectModuleLibrary(const FName ModuleName)
	{
		const FString Name = ModuleName.ToString();
		const FString ProjectDir = FPaths::ProjectDir();
		if (Name.IsEmpty() || ProjectDir.IsEmpty())
		{
			return nullptr;
		}
		// The name becomes part of a file name, so characters such as "/" or "." are refused and
		// the path stays in the binaries folder.
		for (int32 Index = 0; Index < Name.Len(); ++Index)
		{
			if (!FChar::IsIdentifier(Name[Index]))
			{
				return nullptr;
			}
		}
		const FString Library = FPaths::Combine(ProjectDir, TEXT("Binaries/Win64"), TEXT("lib") + Name + TEXT(".so"));
		if (!FPaths::FileExists(Library))
		{
			return nullptr;
		}
		// RTLD_NOW makes an unresolved symbol fail here instead of at its first call; RTLD_GLOBAL
		// offers the library's symbols to libraries loaded later.
		void* Handle = dlopen(TCHAR_TO_UTF8(*Library), RTLD_NOW | RTLD_GLOBAL);
		if (Handle == nullptr)
		{
			const char* Reason = dlerror();
			UE_LOG(LogModuleManager, Warning, TEXT("ModuleManager: Unable to load the library of module '%s' (%s): %s"), *Name, *Library,
				Reason ? UTF8_TO_TCHAR(Reason) : TEXT("unknown reason"));
		}
		return Handle;
	}
}

FModuleManager& FModuleManager::Get()
{
	// Never destroyed: module libraries register from their static initialisers.
	static FModuleManager* Manager = new FModuleManager();
	return *Manager;
}

// The pointer leads into the Modules array, so it holds only until an entry is added or removed.
// Callers hold Mutex while they use it.
FModuleManager::FModuleInfo* FModuleManager::FindInfo(const FName ModuleName)
{
	for (FModuleInfo& Info : Modules)
	{
		if (Info.Name == ModuleName)
		{
			return &Info;
		}
	}
	return nullptr;
}

const FModuleManager::FModuleInfo* FModuleManager::FindInfo(const FName ModuleName) const
{
	return const_cast<FModuleManager*>(this)->FindInfo(ModuleName);
}

void FModuleManager::RegisterStaticallyLinkedModule(const FName ModuleName, FInitializeModuleFunction Initializer)
{
	std::lock_guard<std::recursive_mutex> Lock(Mutex);
	// Registering a name again replaces just the initializer; an instance already loaded stays.
	if (FModuleInfo* Existing = FindInfo(ModuleName))
	{
		Existing->Initializer = Initializer;
		return;
	}
	FModuleInfo Info;
	Info.Name = ModuleName;
	Info.Initializer = Initializer;
	Modules.Add(Info);
}

bool FModuleManager::ModuleExists(const TCHAR* ModuleName) const
{
	std::lock_guard<std::recursive_mutex> Lock(Mutex);
	// FNAME_Find looks the name up without creating it, so asking for unknown modules does not
	// grow the name table.
	return ModuleName && FindInfo(FName(ModuleName, FNAME_Find)) != nullptr;
}

bool FModuleManager::IsModuleLoaded(const FName ModuleName) const
{
	std::lock_guard<std::recursive_mutex> Lock(Mutex);
	const FModuleInfo* Info = FindInfo(ModuleName);
	return Info && Info->Module;
}

IModuleInterface* FModuleManager::LoadModule(const FName ModuleName)
{
	IModuleInterface* Module = nullptr;
	{
		// The mutex has to be recursive: static initialisers run inside dlopen and register their
		// modules on this thread while it is held.
		std::lock_guard<std::recursive_mutex> Lock(Mutex);
		FModuleInfo* Info = FindInfo(ModuleName);
		if (!Info)
		{
			// Registration appends, so entries from this index on are the ones the library brings.
			const int32 Registered = Modules.Num();
			if (void* Library = LoadProjectModuleLibrary(ModuleName))
			{
				// Every module the library's initialisers registered goes with the library.
				for (int32 Index = Registered; Index < Modules.Num(); ++Index)
				{
					Modules[Index].ProjectLibrary = Library;
				}
				// The first search found nothing; the library may have registered the module
				// since.
				Info = FindInfo(ModuleName);
			}
		}
		if (!Info || !Info->Initializer)
		{
			UE_LOG(LogModuleManager, Warning, TEXT("ModuleManager: Unable to load module '%s' because the module does not exist."), *ModuleName.ToString());
			return nullptr;
		}
		// A repeated load returns the same instance without a second StartupModule or event.
		if (Info->Module)
		{
			return Info->Module;
		}
		Module = Info->Initializer();
		if (!Module)
		{
			UE_LOG(LogModuleManager, Warning, TEXT("ModuleManager: Unable to load module '%s' because its initializer returned nothing."), *ModuleName.ToString());
			return nullptr;
		}
		// Marked loaded before it starts, so that code run by StartupModule sees it.
		Info->Module = Module;
		LoadOrder.Add(ModuleName);
	}
	Module->StartupModule();
	ModulesChangedEvent.Broadcast(ModuleName, EModuleChangeReason::ModuleLoaded);
	return Module;
}

IModuleInterface& FModuleManager::LoadModuleChecked(const FName ModuleName)
{
	IModuleInterface* Module = LoadModule(ModuleName);
	checkf(Module != nullptr, TEXT("LoadModuleChecked may only be called for an existing module (%s)"), *ModuleName.ToString());
	return *Module;
}

IModuleInterface* FModuleManager::GetModule(const FName ModuleName)
{
	std::lock_guard<std::recursive_mutex> Lock(Mutex);
	FModuleInfo* Info = FindInfo(ModuleName);
	return Info ? Info->Module : nullptr;
}

// Returns false when the module is unknown or not loaded. The module still counts as loaded during
// its two callbacks and is destroyed after them.
bool FModuleManager::UnloadModule(const FName ModuleName, bool bIsShutdown)
{
	IModuleInterface* Module = nullptr;
	void* Library = nullptr;
	{
		std::lock_guard<std::recursive_mutex> Lock(Mutex);
		FModuleInfo* Info = FindInfo(ModuleName);
		if (!Info || !Info->Module)
		{
			return false;
		}
		Module = Info->Module;
	}
	Module->PreUnloadCallback();
	Module->ShutdownModule();
	{
		std::lock_guard<std::recursive_mutex> Lock(Mutex);
		// Searched again because the callbacks ran without the lock and may have added modules,
		// which can move the array's entries.
		FModuleInfo* Info = FindInfo(ModuleName);
		Info->Module = nullptr;
		LoadOrder.Remove(ModuleName);
		// At shutdown the library stays open and just the instance is destroyed.
		Library = bIsShutdown ? nullptr : Info->ProjectLibrary;
	}
	// The instance's code lives in its library, so it is destroyed before the library closes.
	delete Module;
	if (Library)
	{
		CloseProjectLibrary(Library);
	}
	ModulesChangedEvent.Broadcast(ModuleName, EModuleChangeReason::ModuleUnloaded);
	return true;
}

void FModuleManager::CloseProjectLibrary(void* Library)
{
	{
		std::lock_guard<std::recursive_mutex> Lock(Mutex);
		for (const FModuleInfo& Info : Modules)
		{
			// One library can hold several modules. With A and B loaded from it, unloading A stops
			// here and unloading B goes on to close it.
			if (Info.ProjectLibrary == Library && Info.Module)
			{
				return;
			}
		}
		// The entries go before the library closes, because their initializers point into its
		// code. A later LoadModule finds no entry and opens the library again.
		Modules.RemoveAll([Library](const FModuleInfo& Info) { return Info.ProjectLibrary == Library; });
	}
	dlclose(Library);
}

void FModuleManager::UnloadModulesAtShutdown()
{
	TArray<FName> Order;
	{
		std::lock_guard<std::recursive_mutex> Lock(Mutex);
		// Works on a copy, since UnloadModule removes names from LoadOrder during the loop.
		Order = LoadOrder;
	}
	for (int32 Index = Order.Num() - 1; Index >= 0; --Index)
	{
		// Asked anew for each name, because unloading an earlier module may have unloaded this one
		// too.
		IModuleInterface* Module = GetModule(Order[Index]);
		if (Module && Module->SupportsAutomaticShutdown())
		{
			UnloadModule(Order[Index], true);
		}
	}
}

// Appends to OutModules without clearing it and covers registered modules whether loaded or not. A
// null pattern matches every name.
void FModuleManager::FindModules(const TCHAR* WildcardWithoutExtension, TArray<FName>& OutModules) const
{
	std::lock_guard<std::recursive_mutex> Lock(Mutex);
	const TCHAR* Pattern = WildcardWithoutExtension ? WildcardWithoutExtension : TEXT("*");
	for (const FModuleInfo& Info : Modules)
	{
		if (MatchesWildcard(Pattern, *Info.Name.ToString()))
		{
			OutModules.Add(Info.Name);
		}
	}
}

int32 FModuleManager::GetModuleCount() const
{
	std::lock_guard<std::recursive_mutex> Lock(Mutex);
	return Modules.Num();
}

TArray<FName> FModuleManager::GetLoadedModuleNames() const
{
	std::lock_guard<std::recursive_mutex> Lock(Mutex);
	return LoadOrder;
}

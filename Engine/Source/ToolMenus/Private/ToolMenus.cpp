/*
 * Keeps a registry of named menus that separate pieces of code fill with sections and entries, and
 * builds the menus to show from it. Registering and extending both create a menu on first use, so
 * an extension may come before the registration. Additions are stamped with the owner on top of a
 * shared stack, which lets UnregisterOwner take them out again. GenerateMenu merges a menu and its
 * ancestors into a fresh menu, running construct delegates and applying customizations on the way.
 * Startup callbacks wait for a core ticker started with the instance.
 */
#include "ToolMenus.h"

#include "Containers/Ticker.h"
#include "Logging/LogMacros.h"

DEFINE_LOG_CATEGORY_STATIC(LogToolMenus, Log, All);

namespace
{
	// A function-local static is created on first use, so the stack also works for an owner scope
	// opened during static initialisation.
	TArray<FToolMenuOwner>& OwnerStack()
	{
		static TArray<FToolMenuOwner> Stack;
		return Stack;
	}

	TUniquePtr<UToolMenus>& Instance()
	{
		static TUniquePtr<UToolMenus> Value;
		return Value;
	}

	// Kept so that ResetForTests can remove a ticker that has not fired yet; left in place, it
	// would mark a later instance ready too early.
	FTSTicker::FDelegateHandle& ReadyTicker()
	{
		static FTSTicker::FDelegateHandle Handle;
		return Handle;
	}

	// AppendGenerated starts at depth 0 and stops above this value, so a menu and at most 32
	// ancestors are merged. The limit also ends the recursion when menus name each other as
	// parents.
	constexpr int32 MaxParentDepth = 32;
}

FToolMenuOwnerScoped::FToolMenuOwnerScoped(const FToolMenuOwner& InOwner) : Owner(InOwner)
{
	OwnerStack().Add(InOwner);
}

FToolMenuOwnerScoped::~FToolMenuOwnerScoped()
{
	// Removes whatever is on top, not this object's own owner, so scopes have to end in the
	// reverse order of their creation.
	OwnerStack().Pop();
}

FToolMenuOwner FToolMenuOwnerScoped::CurrentOwner()
{
	// The innermost scope wins; outside any scope the result is a default-constructed owner.
	return OwnerStack().Num() > 0 ? OwnerStack().Last() : FToolMenuOwner();
}

// Entries.

FToolMenuEntry FToolMenuEntry::InitMenuEntry(FName InName, const TAttribute<FText>& InLabel, const TAttribute<FText>& InToolTip, const FSlateIcon& InIcon,
	const FUIAction& InAction, EUserInterfaceActionType InType)
{
	FToolMenuEntry Entry;
	Entry.Name = InName;
	Entry.Label = InLabel;
	Entry.ToolTip = InToolTip;
	Entry.Icon = InIcon;
	Entry.Action = InAction;
	Entry.UserInterfaceActionType = InType;
	return Entry;
}

FToolMenuEntry FToolMenuEntry::InitMenuEntry(const TSharedPtr<const FUICommandInfo>& InCommand, const TAttribute<FText>& InLabel, const TAttribute<FText>& InToolTip,
	const FSlateIcon& InIcon, FName InName)
{
	checkf(InCommand.IsValid(), TEXT("InitMenuEntry may only be called with a command"));
	// The action stays empty because GetActionForContext ignores it once a command is set and
	// searches the command lists instead.
	FToolMenuEntry Entry = InitMenuEntry(InName.IsNone() ? InCommand->GetCommandName() : InName, InLabel, InToolTip, InIcon, FUIAction());
	Entry.Command = InCommand;
	return Entry;
}

FToolMenuEntry FToolMenuEntry::InitToolBarButton(FName InName, const FUIAction& InAction, const TAttribute<FText>& InLabel, const TAttribute<FText>& InToolTip,
	const FSlateIcon& InIcon, EUserInterfaceActionType InType)
{
	FToolMenuEntry Entry = InitMenuEntry(InName, InLabel, InToolTip, InIcon, InAction, InType);
	Entry.Type = EMultiBlockType::ToolBarButton;
	return Entry;
}

FToolMenuEntry FToolMenuEntry::InitToolBarButton(const TSharedPtr<const FUICommandInfo>& InCommand, const TAttribute<FText>& InLabel, const TAttribute<FText>& InToolTip,
	const FSlateIcon& InIcon, FName InName)
{
	FToolMenuEntry Entry = InitMenuEntry(InCommand, InLabel, InToolTip, InIcon, InName);
	Entry.Type = EMultiBlockType::ToolBarButton;
	return Entry;
}

FToolMenuEntry FToolMenuEntry::InitWidget(FName InName, const TSharedRef<SWidget>& InWidget, const FText& InLabel, bool bInNoIndent, bool bInSearchable,
	bool bInNoPadding, const FText& InToolTip)
{
	FToolMenuEntry Entry;
	Entry.Name = InName;
	// The type matters beyond drawing: GetVisibleEntries always lists a widget and CanExecuteEntry
	// accepts it, both without looking for an action.
	Entry.Type = EMultiBlockType::Widget;
	Entry.Widget = InWidget;
	Entry.Label = InLabel;
	Entry.ToolTip = InToolTip;
	Entry.bNoIndent = bInNoIndent;
	Entry.bSearchable = bInSearchable;
	Entry.bNoPadding = bInNoPadding;
	return Entry;
}

FToolMenuEntry FToolMenuEntry::InitSubMenu(FName InName, const TAttribute<FText>& InLabel, const TAttribute<FText>& InToolTip, const FNewToolMenuDelegate& InMakeMenu,
	bool bInOpenSubMenuOnClick, const FSlateIcon& InIcon, bool bInShouldCloseWindowAfterMenuSelection)
{
	FToolMenuEntry Entry = InitMenuEntry(InName, InLabel, InToolTip, InIcon, FUIAction());
	Entry.bIsSubMenu = true;
	// Only stored here. GenerateSubMenu runs it each time the submenu is generated, so the content
	// is built anew for the context of that moment.
	Entry.SubMenuConstruct = InMakeMenu;
	Entry.bOpenSubMenuOnClick = bInOpenSubMenuOnClick;
	Entry.bShouldCloseWindowAfterMenuSelection = bInShouldCloseWindowAfterMenuSelection;
	return Entry;
}

FToolMenuEntry FToolMenuEntry::InitSeparator(FName InName)
{
	FToolMenuEntry Entry;
	Entry.Name = InName;
	Entry.Type = EMultiBlockType::Separator;
	return Entry;
}

FText FToolMenuEntry::GetLabel() const
{
	// The test is whether a label was set, not whether it has text, so a label set to empty text
	// still hides the command's own.
	if (Label.IsSet())
	{
		return Label.Get();
	}
	return Command.IsValid() ? Command->GetLabel() : FText::GetEmpty();
}

FText FToolMenuEntry::GetToolTip() const
{
	if (ToolTip.IsSet())
	{
		return ToolTip.Get();
	}
	return Command.IsValid() ? Command->GetDescription() : FText::GetEmpty();
}

// Without a command the entry's own action counts, if bound. With one, the entry's own command
// list is asked first and the context second, so an entry can override what the context maps. Null
// means that nothing is bound. A pointer to Action lasts only as long as this entry.
const FUIAction* FToolMenuEntry::GetActionForContext(const FToolMenuContext& Context) const
{
	if (!Command.IsValid())
	{
		return Action.IsBound() ? &Action : nullptr;
	}
	if (CommandList.IsValid())
	{
		if (const FUIAction* Found = CommandList->GetActionForCommand(Command))
		{
			return Found;
		}
	}
	return Context.GetActionForCommand(Command);
}

// Sections.

FToolMenuEntry& FToolMenuSection::AddEntry(const FToolMenuEntry& Entry)
{
	FToolMenuEntry Added = Entry;
	// An owner that is already set is kept. AppendGenerated depends on this: entries copied into a
	// generated menu keep their first owner, whatever scope is active then.
	if (!Added.Owner.IsSet())
	{
		Added.Owner = FToolMenuOwnerScoped::CurrentOwner();
	}
	// A named entry replaces the one with the same name in place, so its position stays. Unnamed
	// entries are always appended; otherwise a second unnamed separator would overwrite the first.
	if (FToolMenuEntry* Existing = FindEntry(Added.Name); Existing && !Added.Name.IsNone())
	{
		*Existing = Added;
		return *Existing;
	}
	Blocks.Add(Added);
	// The reference points into the array, so adding another entry may move it; finish changing
	// the entry before the next add.
	return Blocks.Last();
}

FToolMenuEntry& FToolMenuSection::AddMenuEntry(FName InName, const TAttribute<FText>& InLabel, const TAttribute<FText>& InToolTip, const FSlateIcon& InIcon,
	const FUIAction& InAction, EUserInterfaceActionType InType)
{
	return AddEntry(FToolMenuEntry::InitMenuEntry(InName, InLabel, InToolTip, InIcon, InAction, InType));
}

FToolMenuEntry& FToolMenuSection::AddSubMenu(FName InName, const TAttribute<FText>& InLabel, const TAttribute<FText>& InToolTip, const FNewToolMenuDelegate& InMakeMenu,
	bool bInOpenSubMenuOnClick, const FSlateIcon& InIcon, bool bInShouldCloseWindowAfterMenuSelection)
{
	return AddEntry(FToolMenuEntry::InitSubMenu(InName, InLabel, InToolTip, InMakeMenu, bInOpenSubMenuOnClick, InIcon, bInShouldCloseWindowAfterMenuSelection));
}

FToolMenuEntry& FToolMenuSection::AddSeparator(FName InName)
{
	return AddEntry(FToolMenuEntry::InitSeparator(InName));
}

FToolMenuEntry* FToolMenuSection::FindEntry(FName InName)
{
	for (FToolMenuEntry& Entry : Blocks)
	{
		if (Entry.Name == InName)
		{
			return &Entry;
		}
	}
	return nullptr;
}

const FToolMenuEntry* FToolMenuSection::FindEntry(FName InName) const
{
	// The other overload only searches, so casting const away changes no data.
	return const_cast<FToolMenuSection*>(this)->FindEntry(InName);
}

bool FToolMenuSection::RemoveEntry(FName InName)
{
	// Names need not be unique when they are None: removing None takes out all unnamed entries of
	// the section at once.
	return Blocks.RemoveAll([InName](const FToolMenuEntry& Entry) { return Entry.Name == InName; }) > 0;
}

// Menus.

FToolMenuSection& UToolMenu::FindOrAddSection(FName SectionName, const TAttribute<FText>& InLabel)
{
	// An existing section keeps its label here, while AddSection would replace it with any label
	// that is set. In a generated menu the label therefore comes from the furthest ancestor that
	// has the section.
	if (FToolMenuSection* Existing = FindSection(SectionName))
	{
		return *Existing;
	}
	return AddSection(SectionName, InLabel);
}

FToolMenuSection& UToolMenu::AddSection(FName SectionName, const TAttribute<FText>& InLabel)
{
	// Adding a name again returns the existing section with its position, owner and entries, and
	// changes the label only if a new one is set.
	if (FToolMenuSection* Existing = FindSection(SectionName))
	{
		if (InLabel.IsSet())
		{
			Existing->Label = InLabel;
		}
		return *Existing;
	}
	FToolMenuSection& Section = Sections.AddDefaulted_GetRef();
	Section.Name = SectionName;
	Section.Label = InLabel;
	Section.Owner = FToolMenuOwnerScoped::CurrentOwner();
	Section.Context = Context;
	return Section;
}

FToolMenuSection* UToolMenu::FindSection(FName SectionName)
{
	for (FToolMenuSection& Section : Sections)
	{
		if (Section.Name == SectionName)
		{
			return &Section;
		}
	}
	return nullptr;
}

const FToolMenuSection* UToolMenu::FindSection(FName SectionName) const
{
	return const_cast<UToolMenu*>(this)->FindSection(SectionName);
}

bool UToolMenu::RemoveSection(FName SectionName)
{
	return Sections.RemoveAll([SectionName](const FToolMenuSection& Section) { return Section.Name == SectionName; }) > 0;
}

FToolMenuSection& UToolMenu::AddDynamicSection(FName SectionName, const FNewToolMenuDelegate& Construct)
{
	FToolMenuSection& Section = FindOrAddSection(SectionName);
	// An existing section is taken over: delegate and owner are replaced. Entries already stored
	// in it remain, but AppendGenerated does not copy them while this delegate is bound.
	Section.MenuConstruct = Construct;
	Section.Owner = FToolMenuOwnerScoped::CurrentOwner();
	return Section;
}

// The pointers refer to entries inside this menu's sections, so they last only until sections or
// entries are added or removed.
TArray<const FToolMenuEntry*> UToolMenu::GetVisibleEntries() const
{
	TArray<const FToolMenuEntry*> Entries;
	for (const FToolMenuSection& Section : Sections)
	{
		for (const FToolMenuEntry& Entry : Section.Blocks)
		{
			if (Entry.Type == EMultiBlockType::Widget || Entry.Type == EMultiBlockType::Separator)
			{
				Entries.Add(&Entry);
				continue;
			}
			const FUIAction* Action = Entry.GetActionForContext(Context);
			// Only a bound action can hide an entry. One without an action, such as a submenu or a
			// command that nobody has mapped, is listed.
			if (!Action || Action->IsVisible())
			{
				Entries.Add(&Entry);
			}
		}
	}
	return Entries;
}

const FToolMenuEntry* UToolMenu::FindEntry(FName SectionName, FName EntryName) const
{
	const FToolMenuSection* Section = FindSection(SectionName);
	return Section ? Section->FindEntry(EntryName) : nullptr;
}

bool UToolMenu::ExecuteEntry(FName SectionName, FName EntryName) const
{
	const FToolMenuEntry* Entry = FindEntry(SectionName, EntryName);
	const FUIAction* Action = Entry ? Entry->GetActionForContext(Context) : nullptr;
	// False covers an unknown section or entry, an entry with no action for this context, and an
	// action whose Execute returns false.
	return Action && Action->Execute();
}

bool UToolMenu::CanExecuteEntry(FName SectionName, FName EntryName) const
{
	const FToolMenuEntry* Entry = FindEntry(SectionName, EntryName);
	if (!Entry)
	{
		return false;
	}
	// Submenus and widgets can be used without an action, so they are accepted here although
	// ExecuteEntry returns false for them when none is bound.
	if (Entry->bIsSubMenu || Entry->Type == EMultiBlockType::Widget)
	{
		return true;
	}
	const FUIAction* Action = Entry->GetActionForContext(Context);
	return Action && Action->CanExecute();
}

FText UToolMenu::GetEntryToolTip(FName SectionName, FName EntryName) const
{
	const FToolMenuEntry* Entry = FindEntry(SectionName, EntryName);
	return Entry ? Entry->GetToolTip() : FText::GetEmpty();
}

TSharedPtr<UToolMenu> UToolMenu::GenerateSubMenu(FName SectionName, FName EntryName) const
{
	const FToolMenuEntry* Entry = FindEntry(SectionName, EntryName);
	if (!Entry || !Entry->bIsSubMenu)
	{
		return nullptr;
	}
	TSharedPtr<UToolMenu> SubMenu = MakeShared<UToolMenu>();
	// The name extends the path of the parent: entry Recent in menu File gives File.Recent, and a
	// submenu of that adds a further part.
	SubMenu->MenuName = FName(*(MenuName.ToString() + TEXT(".") + EntryName.ToString()));
	SubMenu->Context = Context;
	// With no delegate bound the caller gets an empty submenu; null is returned only for a missing
	// entry or one that is not a submenu.
	Entry->SubMenuConstruct.ExecuteIfBound(SubMenu.Get());
	return SubMenu;
}

// The system.

UToolMenus* UToolMenus::Get()
{
	if (!Instance().IsValid())
	{
		Instance() = MakeUnique<UToolMenus>();
		// Readiness waits for the ticker, so code that calls Get during startup can still register
		// callbacks and menus first. Returning false ends the ticker after one run.
		ReadyTicker() = FTSTicker::GetCoreTicker().AddTicker(TEXT("ToolMenusReady"), 0.0f,
			[](float)
			{
				if (Instance().IsValid())
				{
					Instance()->MarkReady();
				}
				return false;
			});
	}
	return Instance().Get();
}

void UToolMenus::ResetForTests()
{
	FTSTicker::RemoveTicker(ReadyTicker());
	Instance().Reset();
	// No FToolMenuOwnerScoped may be alive at this point, because its destructor would then pop
	// from the emptied stack.
	OwnerStack().Reset();
}

FDelegateHandle UToolMenus::RegisterStartupCallback(const FSimpleMulticastDelegate::FDelegate& InDelegate)
{
	UToolMenus* Menus = Get();
	if (Menus->bReady)
	{
		// Startup is already over, so the delegate runs at once, and the default handle tells the
		// caller that there is nothing to unregister.
		InDelegate.ExecuteIfBound();
		return FDelegateHandle();
	}
	const FDelegateHandle Handle = Menus->StartupCallbacks.Add(InDelegate);
	// The handle is stored with the delegate's object so that the overload taking a pointer can
	// find it later.
	Menus->StartupOwners.Add(TPair<FDelegateHandle, const void*>(Handle, InDelegate.GetObjectForRemoval()));
	return Handle;
}

void UToolMenus::UnRegisterStartupCallback(FDelegateHandle InHandle)
{
	// Tests the instance instead of calling Get, so that unregistering late, for example during
	// shutdown, does not create a new one.
	if (Instance().IsValid())
	{
		Instance()->StartupCallbacks.Remove(InHandle);
	}
}

void UToolMenus::UnRegisterStartupCallback(const void* UserPointer)
{
	if (!Instance().IsValid() || !UserPointer)
	{
		return;
	}
	for (const TPair<FDelegateHandle, const void*>& Entry : Instance()->StartupOwners)
	{
		// One object may have registered several callbacks, so the loop goes on after a match.
		if (Entry.Value == UserPointer)
		{
			Instance()->StartupCallbacks.Remove(Entry.Key);
		}
	}
}

void UToolMenus::MarkReady()
{
	if (bReady)
	{
		return;
	}
	// Set before the broadcast, so that a callback which registers another has it run at once. The
	// members are emptied first as well, and the broadcast works on a local copy.
	bReady = true;
	FSimpleMulticastDelegate Callbacks = StartupCallbacks;
	StartupCallbacks.Clear();
	StartupOwners.Reset();
	Callbacks.Broadcast();
}

UToolMenu* UToolMenus::RegisterMenu(FName Name, FName Parent, EMultiBoxType Type, bool bWarnIfAlreadyRegistered)
{
	UToolMenu* Menu = ExtendMenu(Name);
	// The first registration wins: a second call returns the same menu and its parent and type are
	// ignored, with or without the warning. A menu so far only extended passes this test and keeps
	// the sections it already has.
	if (Menu->bRegistered)
	{
		if (bWarnIfAlreadyRegistered)
		{
			UE_LOG(LogToolMenus, Warning, TEXT("Menu already registered: %s"), *Name.ToString());
		}
		return Menu;
	}
	Menu->bRegistered = true;
	Menu->MenuParent = Parent;
	Menu->MenuType = Type;
	return Menu;
}

UToolMenu* UToolMenus::ExtendMenu(FName Name)
{
	if (TSharedPtr<UToolMenu>* Existing = Menus.Find(Name))
	{
		return Existing->Get();
	}
	// Each menu is a separate shared object, so pointers handed out earlier stay valid when the
	// map grows.
	TSharedPtr<UToolMenu> Menu = MakeShared<UToolMenu>();
	Menu->MenuName = Name;
	Menus.Add(Name, Menu);
	return Menu.Get();
}

UToolMenu* UToolMenus::FindMenu(FName Name)
{
	TSharedPtr<UToolMenu>* Existing = Menus.Find(Name);
	return Existing ? Existing->Get() : nullptr;
}

bool UToolMenus::IsMenuRegistered(FName Name) const
{
	const TSharedPtr<UToolMenu>* Existing = Menus.Find(Name);
	// A menu that was only extended does not count as registered, although FindMenu returns it.
	return Existing && (*Existing)->bRegistered;
}

void UToolMenus::RemoveEntry(FName MenuName, FName SectionName, FName EntryName)
{
	if (UToolMenu* Menu = FindMenu(MenuName))
	{
		if (FToolMenuSection* Section = Menu->FindSection(SectionName))
		{
			Section->RemoveEntry(EntryName);
		}
	}
}

void UToolMenus::RemoveSection(FName MenuName, FName SectionName)
{
	if (UToolMenu* Menu = FindMenu(MenuName))
	{
		Menu->RemoveSection(SectionName);
	}
}

void UToolMenus::UnregisterOwner(const FToolMenuOwner& Owner)
{
	// An unset owner could match everything added outside an owner scope, so nothing is removed
	// for it.
	if (!Owner.IsSet())
	{
		return;
	}
	for (TPair<FName, TSharedPtr<UToolMenu>>& Pair : Menus)
	{
		for (FToolMenuSection& Section : Pair.Value->Sections)
		{
			// Entries go before sections, so that a section emptied by this step is caught by the
			// test for zero entries below.
			Section.Blocks.RemoveAll([&Owner](const FToolMenuEntry& Entry) { return Entry.Owner == Owner; });
		}
		// An ordinary section that still holds entries of other owners stays. A dynamic one goes
		// regardless, since its content comes from this owner's delegate.
		Pair.Value->Sections.RemoveAll([&Owner](const FToolMenuSection& Section) { return Section.Owner == Owner && (Section.IsDynamic() || Section.Blocks.Num() == 0); });
	}
}

int32 UToolMenus::NumEntriesOwnedBy(const FToolMenuOwner& Owner) const
{
	int32 Count = 0;
	for (const TPair<FName, TSharedPtr<UToolMenu>>& Pair : Menus)
	{
		for (const FToolMenuSection& Section : Pair.Value->Sections)
		{
			// A dynamic section counts as one by itself, because its entries exist only in
			// generated menus. An owner with one such section and two stored entries gets 3.
			Count += Section.IsDynamic() && Section.Owner == Owner ? 1 : 0;
			for (const FToolMenuEntry& Entry : Section.Blocks)
			{
				Count += Entry.Owner == Owner ? 1 : 0;
			}
		}
	}
	return Count;
}

FCustomizedToolMenu* UToolMenus::AddRuntimeMenuCustomization(FName MenuName)
{
	// Repeated calls return the same customization, so settings add up. The pointer leads into the
	// map, and adding one for another menu may invalidate it.
	FCustomizedToolMenu& Customization = Customizations.FindOrAdd(MenuName);
	Customization.Name = MenuName;
	return &Customization;
}

FCustomizedToolMenu* UToolMenus::FindRuntimeMenuCustomization(FName MenuName)
{
	return Customizations.Find(MenuName);
}

void UToolMenus::AppendGenerated(UToolMenu& Out, FName Name, int32 Depth)
{
	UToolMenu* Source = FindMenu(Name);
	if (!Source || Depth > MaxParentDepth)
	{
		return;
	}
	if (!Source->MenuParent.IsNone())
	{
		// Ancestors are merged first, so their sections come first, and an entry added later under
		// the same name replaces the inherited one in its place.
		AppendGenerated(Out, Source->MenuParent, Depth + 1);
	}
	const FCustomizedToolMenu* Customization = FindRuntimeMenuCustomization(Name);
	for (const FToolMenuSection& Section : Source->Sections)
	{
		// Tested before any delegate runs, so a hidden section costs no construction.
		if (Customization && Customization->IsSectionHidden(Section.Name))
		{
			continue;
		}
		if (Section.MenuConstruct.IsBound())
		{
			// Creating the section first fixes its place and label. The returned reference is not
			// kept, because the delegate gets the whole menu and may add sections, which can move
			// the array.
			Out.FindOrAddSection(Section.Name, Section.Label);
			Section.MenuConstruct.Execute(&Out);
			continue;
		}
		FToolMenuSection& Target = Out.FindOrAddSection(Section.Name, Section.Label);
		Target.Context = Out.Context;
		if (Section.Construct.IsBound())
		{
			// Runs before the stored entries are copied, so a stored entry replaces a constructed
			// one of the same name.
			Section.Construct.Execute(Target);
		}
		for (const FToolMenuEntry& Entry : Section.Blocks)
		{
			Target.AddEntry(Entry);
		}
	}
	if (Customization)
	{
		// Covers everything merged so far, so a menu can also hide inherited entries and those
		// made by delegates. A parent's customization has already run by then and does not affect
		// what the child adds.
		for (FToolMenuSection& Section : Out.Sections)
		{
			Section.Blocks.RemoveAll([Customization](const FToolMenuEntry& Entry) { return Customization->IsEntryHidden(Entry.Name); });
		}
	}
}

TSharedPtr<UToolMenu> UToolMenus::GenerateMenu(FName Name, const FToolMenuContext& Context)
{
	UToolMenu* Source = FindMenu(Name);
	if (!Source)
	{
		return nullptr;
	}
	TSharedPtr<UToolMenu> Generated = MakeShared<UToolMenu>();
	Generated->MenuName = Name;
	Generated->MenuParent = Source->MenuParent;
	Generated->MenuType = Source->MenuType;
	Generated->StyleName = Source->StyleName;
	// Has to be set before AppendGenerated, which passes it on to the sections and hands this menu
	// to the delegates.
	Generated->Context = Context;
	AppendGenerated(*Generated, Name, 0);
	return Generated;
}

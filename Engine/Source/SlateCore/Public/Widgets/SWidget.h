#pragma once

#include "CoreMinimal.h"
#include "Input/Reply.h"
#include "Layout/Margin.h"
#include "Layout/Visibility.h"
#include "Misc/Attribute.h"
#include "Misc/Optional.h"
#include "Templates/SharedPointer.h"
#include "Types/SlateEnums.h"

class SWidget;

// The arguments every widget takes.
struct FSlateBaseNamedArgs
{
	FName _Tag;
	TAttribute<EVisibility> _Visibility = EVisibility::Visible;
	TAttribute<bool> _IsEnabled = true;
	TAttribute<FText> _ToolTipText;
};

template <typename ArgsType>
struct TSlateBaseNamedArgs : public FSlateBaseNamedArgs
{
	ArgsType& Tag(FName InTag)
	{
		_Tag = InTag;
		return Me();
	}
	ArgsType& Visibility(const TAttribute<EVisibility>& InVisibility)
	{
		_Visibility = InVisibility;
		return Me();
	}
	ArgsType& IsEnabled(const TAttribute<bool>& InEnabled)
	{
		_IsEnabled = InEnabled;
		return Me();
	}
	ArgsType& ToolTipText(const TAttribute<FText>& InToolTip)
	{
		_ToolTipText = InToolTip;
		return Me();
	}
	template <typename FunctorType>
	ArgsType& IsEnabled_Lambda(FunctorType&& Functor)
	{
		_IsEnabled = TAttribute<bool>::CreateLambda(std::forward<FunctorType>(Functor));
		return Me();
	}
	template <typename FunctorType>
	ArgsType& Visibility_Lambda(FunctorType&& Functor)
	{
		_Visibility = TAttribute<EVisibility>::CreateLambda(std::forward<FunctorType>(Functor));
		return Me();
	}
	template <typename FunctorType>
	ArgsType& ToolTipText_Lambda(FunctorType&& Functor)
	{
		_ToolTipText = TAttribute<FText>::CreateLambda(std::forward<FunctorType>(Functor));
		return Me();
	}

private:
	ArgsType& Me() { return static_cast<ArgsType&>(*this); }
};

// A widget of the headless tree: a type name, a tag, visibility, enabled state and tooltip (all
// read on demand), and children. Nothing draws; the harness reads and drives the tree.
class SLATECORE_API SWidget : public TSharedFromThis<SWidget>
{
public:
	SWidget() = default;
	virtual ~SWidget() = default;
	SWidget(const SWidget&) = delete;
	SWidget& operator=(const SWidget&) = delete;

	// The class name the widget was declared with ("SCheckBox").
	FName GetType() const { return TypeName; }
	FString GetTypeAsString() const { return TypeName.ToString(); }
	FName GetTag() const { return Tag; }
	void SetTag(FName InTag) { Tag = InTag; }

	EVisibility GetVisibility() const { return Visibility.Get(); }
	void SetVisibility(const TAttribute<EVisibility>& InVisibility) { Visibility = InVisibility; }
	// The widget's own enabled state (the harness also asks the ancestors).
	bool IsEnabled() const { return EnabledState.Get(); }
	void SetEnabled(const TAttribute<bool>& InEnabled) { EnabledState = InEnabled; }
	FText GetToolTipText() const { return ToolTipText.IsSet() ? ToolTipText.Get() : FText::GetEmpty(); }
	void SetToolTipText(const TAttribute<FText>& InToolTip) { ToolTipText = InToolTip; }

	// Children in order.
	virtual TArray<TSharedRef<SWidget>> GetChildWidgets() const { return {}; }
	TSharedPtr<SWidget> GetParentWidget() const { return Parent.Pin(); }
	void AssignParentWidget(const TSharedPtr<SWidget>& InParent) { Parent = InParent; }

	// What the widget shows as text, for finding and reading (empty when it shows none).
	virtual FText GetDisplayText() const { return FText::GetEmpty(); }

	// Set by SNew before Construct.
	void SWidgetConstruct(const char* InTypeName, const FSlateBaseNamedArgs& Args);

protected:
	// Makes this widget the parent of Child.
	void AdoptChild(const TSharedRef<SWidget>& Child);

private:
	FName TypeName;
	FName Tag;
	TAttribute<EVisibility> Visibility = EVisibility::Visible;
	TAttribute<bool> EnabledState = true;
	TAttribute<FText> ToolTipText;
	TWeakPtr<SWidget> Parent;
};

// The widget that stands for no content.
class SLATECORE_API SNullWidget
{
public:
	static TSharedRef<SWidget> NullWidget();
};

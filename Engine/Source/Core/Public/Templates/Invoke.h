#pragma once

#include "HAL/Platform.h"
#include "Templates/UnrealTemplate.h"

#include <type_traits>

// Invoke(Callable, Args...): calls functions, function objects and member pointers (with an
// object, a reference or a pointer as the first argument), like std::invoke without <functional>.
// GCC 12 at -O3 misreads calls through member function pointers on small objects as reads past
// the object (the virtual-call path); the warning is a false positive here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
template <typename FuncType, typename... ArgTypes>
FORCEINLINE decltype(auto) Invoke(FuncType&& Func, ArgTypes&&... Args)
{
	if constexpr (std::is_member_pointer_v<std::decay_t<FuncType>>)
	{
		return [&](auto&& Object, auto&&... Rest) -> decltype(auto)
		{
			using ObjectType = std::decay_t<decltype(Object)>;
			if constexpr (std::is_member_function_pointer_v<std::decay_t<FuncType>>)
			{
				if constexpr (std::is_pointer_v<ObjectType>)
				{
					return ((*Object).*Func)(Forward<decltype(Rest)>(Rest)...);
				}
				else
				{
					return (Forward<decltype(Object)>(Object).*Func)(Forward<decltype(Rest)>(Rest)...);
				}
			}
			else
			{
				if constexpr (std::is_pointer_v<ObjectType>)
				{
					return ((*Object).*Func);
				}
				else
				{
					return (Forward<decltype(Object)>(Object).*Func);
				}
			}
		}(Forward<ArgTypes>(Args)...);
	}
	else
	{
		return Forward<FuncType>(Func)(Forward<ArgTypes>(Args)...);
	}
}
#pragma GCC diagnostic pop

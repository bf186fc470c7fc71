// PluginRegistry: the platform services the application reaches through interfaces (deep links,
// secure storage, ...). The runner registers the platform's implementations, tests register fakes; the
// application looks them up by interface type. Keys are type names, so the runner and the module
// (two binaries sharing this library) agree on them.
#pragma once

#include "platform/engine/export.h"

#include <map>
#include <memory>
#include <string>
#include <typeinfo>

namespace nuvrel::engine {

class NUVREL_ENGINE_EXPORT PluginRegistry {
  public:
    PluginRegistry();
    ~PluginRegistry(); // destroys the plug-ins in the reverse order of registration
    PluginRegistry(const PluginRegistry&) = delete;
    PluginRegistry& operator=(const PluginRegistry&) = delete;

    // Registers the implementation of interface T; a later registration for T replaces (and destroys)
    // the earlier one.
    template <typename T, typename Impl> void registerPlugin(std::unique_ptr<Impl> impl) {
        static_assert(std::is_base_of_v<T, Impl>, "the implementation must derive from the interface");
        T* iface = impl.get();
        put(typeid(T).name(), std::make_unique<Holder<Impl>>(std::move(impl)), iface);
    }
    // The implementation of T, or nullptr when none is registered.
    template <typename T> T* plugin() const { return static_cast<T*>(get(typeid(T).name())); }
    template <typename T> bool has() const { return plugin<T>() != nullptr; }

  private:
    struct HolderBase {
        virtual ~HolderBase() = default;
    };
    template <typename Impl> struct Holder final : HolderBase {
        explicit Holder(std::unique_ptr<Impl> p) : ptr(std::move(p)) {}
        std::unique_ptr<Impl> ptr;
    };
    struct Entry {
        std::unique_ptr<HolderBase> holder;
        void* iface;
        unsigned long order;
    };

    void put(const std::string& key, std::unique_ptr<HolderBase> holder, void* iface);
    void* get(const std::string& key) const;

    std::map<std::string, Entry> entries_;
    unsigned long next_ = 0;
};

} // namespace nuvrel::engine

/*
 * Publishes a tray icon as a StatusNotifierItem on the session bus, with its menu served by
 * dbusmenu, and also builds plain GTK menus for popups. create registers the item object, owns a
 * per-process well-known name, starts the menu server and watches the watcher's name. Each time a
 * watcher appears, the Impl probes the menu object until it answers, then registers the item name
 * with that watcher. The setters change fields in the shared Impl and emit change signals so hosts
 * read the properties again. The destructor cancels pending probes before it unregisters and frees
 * the bus objects.
 */
#include "shell/tray_item.h"

#include <gio/gio.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include <string_view>

namespace tw::shell {

namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

constexpr const char* kIntrospection = R"XML(
<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)XML";

// dbusmenu reads "_" as the mnemonic mark; a literal one is written twice.
std::string mnemonic_safe(std::string_view label) {
  // Doubling keeps underscores visible: "save_as" becomes "save__as".
  std::string out;
  for (char c : label) {
    out.push_back(c);
    if (c == '_') out.push_back('_');
  }
  return out;
}

// ARGB32 in network byte order, as the protocol carries pixels.
GVariant* pixmap_variant(const std::optional<IconImage>& icon) {
  // An empty list is returned when there is no icon or its byte count does not match, so hosts get
  // no pixmap rather than a wrong one.
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiay)"));
  if (icon && icon->width > 0 && icon->height > 0 &&
      icon->rgba.size() == static_cast<std::size_t>(icon->width) * icon->height * 4) {
    std::vector<std::uint8_t> argb(icon->rgba.size());
    for (std::size_t i = 0; i < icon->rgba.size(); i += 4) {
      // Each pixel's alpha moves to the front: RGBA bytes 10 20 30 FF become FF 10 20 30.
      argb[i] = icon->rgba[i + 3];
      argb[i + 1] = icon->rgba[i];
      argb[i + 2] = icon->rgba[i + 1];
      argb[i + 3] = icon->rgba[i + 2];
    }
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    g_variant_builder_add(&list, "(ii@ay)", static_cast<gint32>(icon->width), static_cast<gint32>(icon->height),
                          bytes);
  }
  return g_variant_builder_end(&list);
}

}  // namespace

using ItemJob = std::pair<TrayItem::Impl*, std::string>;
using ChoiceData = std::pair<std::shared_ptr<std::function<void(const std::string&)>>, std::string>;

// Holds all item state. Its address is the user data for the bus object, the watcher callback, the
// menu callbacks and the probe timer. It therefore must stay at one place for the item's whole
// life, which the unique_ptr in TrayItem provides.
struct TrayItem::Impl {
  std::string id;
  std::string title;
  std::string tooltip;
  std::optional<IconImage> icon;
  TrayHandlers handlers;
  GDBusConnection* bus = nullptr;
  std::string bus_name;
  // object_id, watch_id and probe_retry are nonzero only while the matching registration, watch or
  // timer exists, and the destructor releases only those.
  guint object_id = 0;
  guint watch_id = 0;
  DbusmenuServer* menu_server = nullptr;
  GDBusNodeInfo* node = nullptr;
  // The menu server puts its object on the bus a moment after it is made (it looks the bus
  // up by itself), and hosts ask for the menu as soon as an item is registered: a watcher is
  // told of the item only once the menu answers on the bus.
  GCancellable* cancel = nullptr;
  // Once true it stays true, so any later watcher is registered with at once, without a new probe.
  bool menu_ready = false;
  // Keeps a watcher that appears during a probe from starting a second probe chain.
  bool probing = false;
  int probes_left = 0;
  guint probe_retry = 0;

  void emit(const char* signal, GVariant* args = nullptr) {
    g_dbus_connection_emit_signal(bus, nullptr, kItemPath, kItemInterface, signal, args, nullptr);
  }

  void register_when_menu_ready() {
    if (menu_ready) return register_with_watcher();
    if (probing) return;  // the probe under way registers when it is done
    probing = true;
    // Each failed attempt counts down. Running out also ends the wait when the menu never answers,
    // so the registration is not lost.
    probes_left = 250;  // 20 ms apart: five seconds, then the item is registered regardless
    probe_menu();
  }

  void probe_menu() {
    // Reads the menu object's Version property through this connection's own unique name. Any
    // answer proves the menu server is on the bus; the value itself is ignored.
    g_dbus_connection_call(
        bus, g_dbus_connection_get_unique_name(bus), kMenuPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "com.canonical.dbusmenu", "Version"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
        5000, cancel,
        +[](GObject* source, GAsyncResult* result, gpointer self) {
          GError* error = nullptr;
          GVariant* v = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
          if (v) g_variant_unref(v);
          const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
          if (error) g_error_free(error);
          // Only cancellation stops the chain, because self must not be used after it. Any other
          // error, such as the menu object not being there yet, counts as a failed probe.
          if (cancelled) return;  // the item is gone
          static_cast<Impl*>(self)->menu_probed(v != nullptr);
        },
        this);
  }

  void menu_probed(bool answered) {
    // Either an answer or the last failed attempt ends probing, and both set menu_ready so no
    // later watcher probes again.
    if (answered || --probes_left <= 0) {
      menu_ready = true;
      probing = false;
      return register_with_watcher();
    }
    // The timer id is kept so the destructor can remove a retry still pending. It is cleared
    // before the next probe, since a timer returning G_SOURCE_REMOVE goes away by itself.
    probe_retry = g_timeout_add(20, +[](gpointer self) -> gboolean {
      auto* impl = static_cast<Impl*>(self);
      impl->probe_retry = 0;
      impl->probe_menu();
      return G_SOURCE_REMOVE;
    }, this);
  }

  void register_with_watcher() {
    // The watcher is given the well-known name owned in create, not the unique name. No user data
    // is passed, so the reply callback never touches the Impl even when it runs after the item is
    // gone.
    g_dbus_connection_call(bus, kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
                           g_variant_new("(s)", bus_name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                           +[](GObject* source, GAsyncResult* result, gpointer) {
                             // A watcher that refuses or vanishes is not our failure: the next
                             // one that appears is asked again.
                             if (GVariant* v = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr))
                               g_variant_unref(v);
                           },
                           nullptr);
  }

  // Returns a new root holding one reference, which the caller drops after handing it to the
  // server.
  DbusmenuMenuitem* build_entries(const std::vector<MenuEntry>& entries) {
    DbusmenuMenuitem* root = dbusmenu_menuitem_new();
    append_entries(root, entries);
    return root;
  }

  void append_entries(DbusmenuMenuitem* parent, const std::vector<MenuEntry>& entries) {
    for (const auto& e : entries) {
      DbusmenuMenuitem* item = dbusmenu_menuitem_new();
      switch (e.kind) {
        case MenuEntry::Kind::separator:
          dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_TYPE, "separator");
          break;
        case MenuEntry::Kind::item: {
          dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, mnemonic_safe(e.label).c_str());
          dbusmenu_menuitem_property_set_bool(item, DBUSMENU_MENUITEM_PROP_ENABLED, e.enabled);
          // The entry id travels on the menu item itself and is freed with it, so one handler can
          // tell the items apart.
          g_object_set_data_full(G_OBJECT(item), "tw-id", g_strdup(e.id.c_str()), g_free);
          g_signal_connect(item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                           G_CALLBACK(+[](DbusmenuMenuitem* mi, guint, gpointer self) {
                             auto* impl = static_cast<Impl*>(self);
                             const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(mi), "tw-id"));
                             // An item with no id, or a missing menu handler, is ignored.
                             if (!id || !impl->handlers.on_menu_item) return;
                             // Acted on from the loop, after the bus call that chose it has
                             // been answered.
                             auto* job = new ItemJob(impl, id);
                             g_idle_add(
                                 +[](gpointer data) -> gboolean {
                                   std::unique_ptr<ItemJob> j(
                                       static_cast<ItemJob*>(data));
                                   j->first->handlers.on_menu_item(j->second);
                                   return G_SOURCE_REMOVE;
                                 },
                                 job);
                           }),
                           this);
          break;
        }
        case MenuEntry::Kind::submenu:
          dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, mnemonic_safe(e.label).c_str());
          dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_CHILD_DISPLAY,
                                         DBUSMENU_MENUITEM_CHILD_DISPLAY_SUBMENU);
          append_entries(item, e.children);
          break;
      }
      // The parent takes its own reference, so the local one is dropped right after appending.
      // Submenus are filled depth-first through the recursion above.
      dbusmenu_menuitem_child_append(parent, item);
      g_object_unref(item);
    }
  }

  // GDBus calls this for each property read, and the values come from the current fields. This is
  // why the setters only need to emit a change signal.
  GVariant* property(const char* name) {
    std::string_view n = name;
    if (n == "Category") return g_variant_new_string("ApplicationStatus");
    if (n == "Id") return g_variant_new_string(id.c_str());
    if (n == "Title") return g_variant_new_string(title.c_str());
    if (n == "Status") return g_variant_new_string("Active");
    if (n == "WindowId") return g_variant_new_int32(0);
    if (n == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (n == "Menu") return g_variant_new_object_path(kMenuPath);
    if (n == "IconPixmap") return pixmap_variant(icon);
    if (n == "ToolTip") {
      // The tooltip has no icon and no title; only the description text is set.
      GVariant* empty = g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
      return g_variant_new("(s@a(iiay)ss)", "", empty, tooltip.c_str(), "");
    }
    // Unknown property names give no value.
    return nullptr;
  }

  void method(const char* name, GVariant* params, GDBusMethodInvocation* invocation) {
    std::string_view n = name;
    gint32 x = 0, y = 0;
    // Only these three methods carry a point; Scroll's arguments are not read.
    if (n == "Activate" || n == "SecondaryActivate" || n == "ContextMenu") g_variant_get(params, "(ii)", &x, &y);
    // Every call, Scroll included, is answered at once with an empty reply before any handler
    // runs.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (!handlers.on_icon_event || (n != "Activate" && n != "ContextMenu" && n != "SecondaryActivate")) return;
    TrayIconEvent event;
    // SecondaryActivate is reported as the middle button.
    event.button = n == "Activate" ? TrayIconEvent::Button::left
                   : n == "ContextMenu" ? TrayIconEvent::Button::right
                                        : TrayIconEvent::Button::middle;
    event.x = x;
    event.y = y;
    // The protocol gives the click point only: a zero-size rectangle there.
    event.rect_x = x;
    event.rect_y = y;
    handlers.on_icon_event(event);
  }
};

TrayItem::TrayItem(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Teardown order matters. The watch goes first so no watcher appearance starts new work. Then the
// cancellable stops an in-flight probe whose callback would otherwise use the freed Impl, and the
// retry timer is removed for the same reason. Only after that are the bus object, menu server,
// node info and connection released.
TrayItem::~TrayItem() {
  if (!impl_) return;
  if (impl_->watch_id) g_bus_unwatch_name(impl_->watch_id);
  if (impl_->cancel) {
    g_cancellable_cancel(impl_->cancel);
    g_object_unref(impl_->cancel);
  }
  if (impl_->probe_retry) g_source_remove(impl_->probe_retry);
  if (impl_->object_id) g_dbus_connection_unregister_object(impl_->bus, impl_->object_id);
  if (impl_->menu_server) g_object_unref(impl_->menu_server);
  if (impl_->node) g_dbus_node_info_unref(impl_->node);
  if (impl_->bus) g_object_unref(impl_->bus);
}

std::expected<std::unique_ptr<TrayItem>, std::string> TrayItem::create(std::string id, std::string title,
                                                                       std::string tooltip,
                                                                       std::optional<IconImage> icon,
                                                                       std::vector<MenuEntry> menu,
                                                                       TrayHandlers handlers) {
  auto impl = std::make_unique<Impl>();
  impl->id = std::move(id);
  impl->title = std::move(title);
  impl->tooltip = std::move(tooltip);
  impl->icon = std::move(icon);
  impl->handlers = std::move(handlers);

  GError* error = nullptr;
  impl->bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!impl->bus) {
    std::string why = error ? error->message : "no session bus";
    if (error) g_error_free(error);
    return std::unexpected(why);
  }
  // The node info is kept on the Impl and freed in the destructor, since the registered interface
  // points into it.
  impl->node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  // Static so the vtable outlives the registration; each entry forwards to the Impl passed as user
  // data. There is no set handler, as every property is read-only.
  static const GDBusInterfaceVTable vtable = {
      +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
          GDBusMethodInvocation* invocation, gpointer self) { static_cast<Impl*>(self)->method(method, params, invocation); },
      +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property, GError**,
          gpointer self) -> GVariant* { return static_cast<Impl*>(self)->property(property); },
      nullptr,
      {}};
  impl->object_id = g_dbus_connection_register_object(impl->bus, kItemPath, impl->node->interfaces[0], &vtable,
                                                      impl.get(), nullptr, &error);
  if (!impl->object_id) {
    std::string why = error ? error->message : "the tray item could not be registered";
    if (error) g_error_free(error);
    return std::unexpected(why);
  }

  // A well-known name of the form hosts expect, owned before any watcher is told of it.
  impl->bus_name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
  // For process 1234 the name is "org.kde.StatusNotifierItem-1234-1". Flag 4 asks for it without
  // queueing, and only a failed call, not the reply code, ends creation here.
  GVariant* owned = g_dbus_connection_call_sync(
      impl->bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", impl->bus_name.c_str(), 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (!owned) {
    std::string why = error ? error->message : "the tray item's bus name could not be owned";
    if (error) g_error_free(error);
    return std::unexpected(why);
  }
  g_variant_unref(owned);

  // Made before the watch below, so the first probe has a server to find.
  impl->menu_server = dbusmenu_server_new(kMenuPath);
  DbusmenuMenuitem* root = impl->build_entries(menu);
  dbusmenu_server_set_root(impl->menu_server, root);
  g_object_unref(root);

  impl->cancel = g_cancellable_new();
  // The appeared callback runs at the start of the watch when a watcher is already on the bus, and
  // again whenever one appears later. Nothing is done when a watcher vanishes.
  impl->watch_id = g_bus_watch_name_on_connection(
      impl->bus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, const gchar*, gpointer self) {
        static_cast<Impl*>(self)->register_when_menu_ready();
      },
      nullptr, impl.get(), nullptr);
  return std::unique_ptr<TrayItem>(new TrayItem(std::move(impl)));
}

// Hosts learn of the change through the signal and then read the ToolTip property again.
std::optional<std::string> TrayItem::set_tooltip(const std::string& text) {
  impl_->tooltip = text;
  impl_->emit("NewToolTip");
  return std::nullopt;
}

std::optional<std::string> TrayItem::set_icon(const IconImage& icon) {
  // The size rule matches the one in pixmap_variant, so a mismatched image is refused here with a
  // message instead of being published as an empty pixmap.
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4)
    return "the icon image does not match its size";
  impl_->icon = icon;
  impl_->emit("NewIcon");
  return std::nullopt;
}

std::optional<std::string> TrayItem::set_menu(const std::vector<MenuEntry>& menu) {
  // Replacing the root publishes the whole new menu through the server; no item signal is needed.
  DbusmenuMenuitem* root = impl_->build_entries(menu);
  dbusmenu_server_set_root(impl_->menu_server, root);
  g_object_unref(root);
  return std::nullopt;
}

void TrayItem::flush() {
  // Blocks until queued outgoing messages, such as the change signals above, have been written.
  if (impl_->bus) g_dbus_connection_flush_sync(impl_->bus, nullptr, nullptr);
}

namespace {

// Each activatable item gets its own ChoiceData, holding a copy of the shared callback pointer and
// its id. The destroy notify frees it when the handler is disconnected, which happens when the
// widget is destroyed.
void append_native(GtkMenuShell* shell, const std::vector<MenuEntry>& entries,
                   const std::shared_ptr<std::function<void(const std::string&)>>& on_choice) {
  for (const auto& e : entries) {
    GtkWidget* item = nullptr;
    switch (e.kind) {
      case MenuEntry::Kind::separator: item = gtk_separator_menu_item_new(); break;
      case MenuEntry::Kind::item: {
        item = gtk_menu_item_new_with_label(e.label.c_str());
        gtk_widget_set_sensitive(item, e.enabled);
        auto* data = new ChoiceData(on_choice, e.id);
        g_signal_connect_data(
            item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer d) {
              auto* p = static_cast<ChoiceData*>(d);
              // An empty std::function is skipped rather than called.
              if (*p->first) (*p->first)(p->second);
            }),
            data,
            [](gpointer d, GClosure*) {
              delete static_cast<ChoiceData*>(d);
            },
            GConnectFlags(0));
        break;
      }
      case MenuEntry::Kind::submenu: {
        item = gtk_menu_item_new_with_label(e.label.c_str());
        GtkWidget* sub = gtk_menu_new();
        // Submenus share the same callback and are filled depth-first.
        append_native(GTK_MENU_SHELL(sub), e.children, on_choice);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), sub);
        break;
      }
    }
    // Each item is shown as it is added, so showing the menu later needs no show-all.
    gtk_widget_show(item);
    gtk_menu_shell_append(shell, item);
  }
}

}  // namespace

std::expected<GtkWidget*, std::string> build_native_menu_widget(const std::vector<MenuEntry>& entries,
                                                                std::function<void(const std::string&)> on_choice) {
  GtkWidget* menu = gtk_menu_new();
  if (!menu) return std::unexpected(std::string("the menu could not be made"));
  append_native(GTK_MENU_SHELL(menu), entries,
                std::make_shared<std::function<void(const std::string&)>>(std::move(on_choice)));
  return menu;
}

void popup_native_menu_at_pointer(GtkWindow* window, GtkWidget* menu) {
  // The menu is attached to the window it pops up for. Once it closes it is destroyed, so each
  // popup needs a freshly built menu.
  gtk_menu_attach_to_widget(GTK_MENU(menu), GTK_WIDGET(window), nullptr);
  g_signal_connect(menu, "deactivate", G_CALLBACK(+[](GtkMenuShell* m, gpointer) {
                     // Destruction waits for an idle callback instead of running inside the menu's
                     // own deactivate signal.
                     g_idle_add(+[](gpointer w) -> gboolean {
                       gtk_widget_destroy(GTK_WIDGET(w));
                       return G_SOURCE_REMOVE;
                     }, m);
                   }),
                   nullptr);
  gtk_menu_popup_at_pointer(GTK_MENU(menu), nullptr);
}

}  // namespace tw::shell

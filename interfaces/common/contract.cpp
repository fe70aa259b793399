// The device contract's variables and entries (core/device.h), made from
// the description the linked interface gives of its device, this_device:
// every interface fills the contract the same way, from one record.
#include <cstdlib>
#include <cstring>

#include "common.h"
#include "device.h"

static void reserved_entry() {}  // slot 1: never called

// A device without a character entry draws one character as a text.
static void character_as_text(int c) {
    const char s[2] = {static_cast<char>(c), 0};
    dev_table.dev_text(s);
}

const char* const dev_name = this_device.name;
const char* const dev_version = this_device.version;
const char* dev_config_name = nullptr;
int dev_hardcopy = this_device.hardcopy;
int dev_x_pixels = this_device.extents.x_pixels;
int dev_y_pixels = this_device.extents.y_pixels;
double dev_ndc_width = this_device.extents.ndc_width;
double dev_ndc_height = this_device.extents.ndc_height;
int dev_width_unit = this_device.width_unit;

dev_entry_table dev_table = {
    this_device.line,
    reserved_entry,
    this_device.text,
    this_device.character ? this_device.character : character_as_text,
};
void (*dev_set_linestyle)(int) = this_device.set_linestyle;
void (*dev_set_linewidth)(int) = this_device.set_linewidth;
void (*dev_set_charsize)(int, int) = this_device.set_charsize;
void (*dev_flush)() = this_device.flush;
volatile sig_atomic_t dev_resized = 0;

const config_param* dev_config_table() { return this_device.config_table; }

void dev_test_reset() {
    for (const config_param* p = this_device.config_table; p->key; p++)
        if (p->type == CFG_STRING && p->value) {
            char** string = static_cast<char**>(p->value);
            for (int i = 0; i < p->count; i++) free(string[i]);  // configured or PLOT_PORT copies
        }
    memcpy(this_device.state, this_device.initial, this_device.state_size);
    set_extents(this_device.extents);
    dev_config_name = nullptr;
    dev_width_unit = this_device.width_unit;
}

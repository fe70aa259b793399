// What the viewer owns of the device contract, for tests of an interface
// without the viewer: the tests set them as a run would.
const char* dev_output_name = "";
const char* const* dev_data_names = nullptr;
const char* dev_view_status = "";
const char* dev_view_report = "";

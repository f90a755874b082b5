// A library that the segmentation library of the destroy sweep needs. A host
// that holds it loaded makes glibc rebuild its scope whenever the
// segmentation library is unloaded, an allocation that can fail.
extern "C" __attribute__((visibility("default"))) int VlmTarnwickDependency() {
  return 1;
}

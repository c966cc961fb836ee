#pragma once
// The built-in image the director's statistics labels are drawn from: PNG
// bytes of one row of 12 x 32 cells, the characters from '.' onwards.
namespace vane {

const unsigned char* statsDigitsImage();
unsigned int statsDigitsImageLength();

}  // namespace vane

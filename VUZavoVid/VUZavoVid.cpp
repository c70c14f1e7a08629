// The UI kit library; its parts live beside this file.
